/*
 * Checks the per-session log: how a title becomes part of a file name, how one toggle starts a log
 * and the next stops it, and what ends up in the file. toggle_session_log answers an error, a path
 * when it started a log, or an empty value when it stopped one, which is why the tests look
 * through two layers. While a log is active, session_output_push adds the cleaned text of that
 * id's output. The log state is keyed by id and lives outside the fixture, so logs started here
 * are also ended here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "session/output_path.h"
#include "session/session_log.h"
#include "session_fixture.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "util/clock.h"

namespace quorvane::test {
namespace {

// Puts the program at a fixed local time, so that log names are known.
class FixedClock final : public util::Clock {
public:
    FixedClock() {
        std::tm local{};
        // tm_year counts from 1900 and tm_mon from 0, so 2 is March and the file names begin with
        // 20260304-050607.
        local.tm_year = 2026 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 4;
        local.tm_hour = 5;
        local.tm_min = 6;
        local.tm_sec = 7;
        // -1 lets mktime work out whether daylight saving time applies, so the hour stays 5 in any
        // time zone setting.
        local.tm_isdst = -1;
        at_ = std::chrono::system_clock::from_time_t(std::mktime(&local));
        util::set_clock_for_tests(this);
    }
    // The clock is installed as a plain pointer to this object, so it has to be taken out before
    // the object is gone.
    ~FixedClock() override { util::set_clock_for_tests(nullptr); }
    std::chrono::system_clock::time_point now() const override { return at_; }

private:
    std::chrono::system_clock::time_point at_;
};

TEST(SessionLog, TitlesBecomeFileNameParts) {
    struct Case {
        const char* title;
        const char* want;
    };
    // Each refused character becomes one dash and runs are not merged: "a & b" has three in a row
    // and gives "a---b". The rocket is four bytes but one character, so it gives one dash. Dashes
    // at the ends are trimmed, which leaves "///" empty.
    const Case cases[] = {
        {"my build/test", "my-build-test"},
        {"a & b", "a---b"},
        {"-a-", "a"},
        {"a-b", "a-b"},
        {"snake_case", "snake_case"},
        {"///", ""},
        {"", ""},
        {"빌드 로그", "빌드-로그"},
        {"Привет мир", "Привет-мир"},
        {"x²·Ⅻ٣", "x²-Ⅻ٣"},  // other numbers, letter numbers and digits of other scripts stay
        {"emoji 🚀 ok", "emoji---ok"},
        {"tab\there", "tab-here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(session::sanitize_log_title(c.title), c.want);
    }
}

TEST(SessionLog, ToggleStartsAFileWithItsHeaderAndStopsIt) {
    TempHome home;
    FixedClock clock;
    AppFixture f;
    const std::string id = "log-toggle";
    auto started = session::toggle_session_log(id, "my build/test", home.root());
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(*started);
    const auto path = home.root() / "logs" / "20260304-050607-my-build-test.log";
    EXPECT_EQ(**started, path.string());
    EXPECT_TRUE(session::session_log_is_active(id));

    session::session_output_push(f.app, id, "\x1b[1mbuilding\x1b[0m\r\n");
    session::session_output_push(f.app, id, "\x1b[2K\r");  // nothing left: nothing written
    session::session_output_push(f.app, "log-other", "not in this log\n");

    auto stopped = session::toggle_session_log(id, "ignored", home.root());
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_FALSE(session::session_log_is_active(id));
    EXPECT_EQ(read_file(path), std::string(session::LOG_HEADER) + "building\n");
    EXPECT_EQ(session::LOG_HEADER.size(), 34u);

    // Terminal output can hold secrets.
    EXPECT_EQ(mode_of(home.root() / "logs"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST(SessionLog, StartsInTheSameSecondShareOneFile) {
    TempHome home;
    FixedClock clock;
    auto first = session::toggle_session_log("log-a", "same", home.root());
    auto second = session::toggle_session_log("log-b", "same", home.root());
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ(**first, **second);
    // "***" cleans to nothing, so the name is the time alone, without a trailing dash.
    auto untitled = session::toggle_session_log("log-c", "***", home.root());
    ASSERT_TRUE(untitled && *untitled);
    EXPECT_EQ(std::filesystem::path(**untitled).filename(), "20260304-050607.log");
    for (const char* id : {"log-a", "log-b", "log-c"}) session::session_log_stop(id);
    // The second start appended to the file instead of emptying it, so the header stands there
    // twice.
    std::string twice = std::string(session::LOG_HEADER) + std::string(session::LOG_HEADER);
    EXPECT_EQ(read_file(**first), twice);
}

TEST(SessionLog, LargeOutputReachesTheFileWhole) {
    TempHome home;
    AppFixture f;
    auto path = session::toggle_session_log("log-large", "large", home.root());
    ASSERT_TRUE(path && *path);
    std::string expected(session::LOG_HEADER);
    for (int i = 0; i < 50; ++i) {
        // Line i carries i * 97 x's, from none up to 4,753, so the pushes differ in size and add
        // up to more than 118,000 bytes.
        std::string line = "line " + std::to_string(i) + " " + std::string(i * 97 % 9000, 'x') + "\n";
        session::session_output_push(f.app, "log-large", line);
        expected += line;
    }
    session::session_closed_emit(f.app, "log-large", "eof");
    EXPECT_EQ(read_file(**path), expected);
}

TEST(SessionLog, AnUnopenableFileIsReportedAndLeavesLoggingOff) {
    TempHome home;
    FixedClock clock;
    // With a regular file in place of the folder, opening a path below it fails with "Not a
    // directory", which is error 20 on Linux.
    std::ofstream(home.root() / "logs") << "a file where the folder should be";
    auto r = session::toggle_session_log("log-fail", "x", home.root());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "open log " + (home.root() / "logs" / "20260304-050607-x.log").string() +
                             ": Not a directory (os error 20)");
    EXPECT_FALSE(session::session_log_is_active("log-fail"));
}

}  // namespace
}  // namespace quorvane::test
