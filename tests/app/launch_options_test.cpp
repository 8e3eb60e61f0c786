// The programs' command lines as command-line programs answer them: --help and --version print and
// exit 0 without starting anything, an unknown argument prints the usage to standard error and
// exits 2. Run as the real programs: one that started instead would hit the hang guard.
#include <gtest/gtest.h>

#include "app/launch_options.h"
#include "command/identity.h"
#include "support/build_paths.h"
#include "support/run_program.h"

namespace quorvane::test {
namespace {

TEST(LaunchOptions, TheProgramsAnswerHelpVersionAndUnknownArguments) {
    const std::string version(command::product_version);
    const std::string app = build::quorvane(), daemon = build::quorvane_daemon();
    struct Case {
        std::vector<std::string> argv;
        int exit_code;
        std::string out_starts;  // empty: nothing on standard output
        std::string err_starts;  // empty: nothing on standard error
    };
    const Case cases[] = {
        {{app, "--version"}, 0, "quorvane " + version + "\n", ""},
        {{app, "--help"}, 0, "usage: quorvane ", ""},
        {{app, "-h"}, 0, "usage: quorvane ", ""},
        {{app, "--multi", "--version"}, 0, "quorvane " + version + "\n", ""},
        {{app, "--frobnicate"}, 2, "", "quorvane: unknown argument \"--frobnicate\"\nusage: quorvane "},
        {{app, "--multi", "stray"}, 2, "", "quorvane: unknown argument \"stray\"\nusage: quorvane "},
        {{daemon, "--version"}, 0, "quorvane-daemon " + version + "\n", ""},
        {{daemon, "--help"}, 0, "usage: quorvane-daemon ", ""},
        {{daemon, "--autostart", "--help"}, 0, "usage: quorvane-daemon ", ""},
        {{daemon, "--now"}, 2, "", "quorvane-daemon: unknown argument \"--now\"\nusage: quorvane-daemon "},
    };
    for (const auto& c : cases) {
        const auto what = c.argv[0] + " " + c.argv[1];
        const auto r = run_program(c.argv, "", std::chrono::seconds(20));
        EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n"
                                            << r.out << r.err;
        if (c.out_starts.empty()) EXPECT_EQ(r.out, "") << what;
        else EXPECT_TRUE(r.out.starts_with(c.out_starts)) << what << ": " << r.out;
        if (c.err_starts.empty()) EXPECT_EQ(r.err, "") << what;
        else EXPECT_TRUE(r.err.starts_with(c.err_starts)) << what << ": " << r.err;
    }
}

// The values of --cwd and --port are never read as options of their own.
TEST(LaunchOptions, OptionValuesAreTakenWhateverTheyStartWith) {
    using app::LaunchRequest;
    struct Case {
        std::vector<std::string> args;
        std::optional<LaunchRequest> want;  // nullopt: a usage error
    };
    const Case cases[] = {
        {{"quorvane"}, LaunchRequest::start},
        {{"quorvane", "--cwd", "--help"}, LaunchRequest::start},
        {{"quorvane", "--cwd", "-x", "--multi"}, LaunchRequest::start},
        {{"quorvane", "--cwd"}, LaunchRequest::start},
        {{"quorvane", "--cwd="}, LaunchRequest::start},
        {{"quorvane", "--serve", "--port", "0", "--stdio"}, LaunchRequest::start},
        {{"quorvane", "--port=8", "--version"}, LaunchRequest::version},
        {{"quorvane", "--cwdx"}, std::nullopt},
        {{"quorvane", "--MULTI"}, std::nullopt},
        {{"quorvane", "-"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = app::read_launch_request(c.args);
        if (c.want) {
            ASSERT_TRUE(got) << c.args.back() << ": " << got.error();
            EXPECT_EQ(*got, *c.want) << c.args.back();
        } else {
            EXPECT_FALSE(got) << c.args.back();
        }
    }
}

}  // namespace
}  // namespace quorvane::test
