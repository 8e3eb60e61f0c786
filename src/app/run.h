#pragma once
#include "platform/test_page.h"

namespace quorvane::app {

// The program: reads the command line, then hands the first thread to the chosen host. Only the
// test host passes a `test_page`.
int run(int argc, char** argv, platform::TestPage test_page = {});

}  // namespace quorvane::app
