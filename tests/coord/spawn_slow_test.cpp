// A spawn request that the page never answers gives up after its minute, in real time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

// With the host running and a session named "me" registered, the agent program asks for a spawn
// that nothing here answers. The program must wait at least 60 seconds, then exit with 1 and its
// timeout message, and the host must have passed the request on as an event.
TEST(SpawnSlow, AnUnansweredSpawnTimesOut) {
    TempHome home;
    HostProcess host;
    host.call(1, "coord_set_enabled", {{"enabled", true}});
    host.call(2, "coord_set_approve", {{"required", false}});
    host.call(3, "coord_update", {{"sessionId", "me"}, {"name", "me"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "local"}, {"tui", false}, {"allowOverride", true}});
    ::setenv("QUORVANE_SESSION", "me", 1);
    const auto start = std::chrono::steady_clock::now();
    // The limit of 90 seconds leaves room for the program's own timeout to end it first.
    auto spawn = run_program({build::quorvane_agent(), "spawn", "--agent", "codex"}, "", std::chrono::seconds(90));
    ::unsetenv("QUORVANE_SESSION");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(spawn.exit_code, 1);
    EXPECT_EQ(spawn.err, "spawn timed out or was declined\n");
    EXPECT_FALSE(host.until([](const Json& l) { return l.value("event", "") == "coord-spawn"; }).is_null());
}

}  // namespace
}  // namespace quorvane::test
