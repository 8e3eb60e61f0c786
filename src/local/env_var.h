#pragma once
#include <string>

namespace quorvane::local {

// One extra environment variable of a pane.
struct EnvVar {
    std::string key;
    std::string value;
};

}  // namespace quorvane::local
