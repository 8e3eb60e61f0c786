// The test host: the application as shipped, plus the two switches window tests need, read from
// the environment. Built beside `quorvane` for the tests and never installed; `quorvane` itself
// has no code that reads them.
#include <cstdlib>

#include "app/run.h"

namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    return quorvane::app::run(argc, argv, {.address = env_text("QUORVANE_DEV_URL"), .script = env_text("QUORVANE_TEST_EVAL")});
}
