#pragma once
#include <string>

namespace quorvane::platform {

// What only the test host may put in place of the shipped page; the shipped program has no way to
// fill it, so nothing outside the build can widen which origin may call commands.
struct TestPage {
    std::string address;  // the page the main window loads; its origin then calls commands
    std::string script;   // run in the main page once it has loaded, its value printed
};

}  // namespace quorvane::platform
