#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/command_line.h"

namespace quorvane::app {
namespace {

TEST(NormalizeCwdArg, Table) {
    struct Case {
        const char* raw;
        const char* want;
    };
    const Case cases[] = {
        {"E:\"", "E:\\"},
        {"E:\\.", "E:\\"},
        {"D:\\work\\.", "D:\\work"},
        {"  \tD:\\work \r\n", "D:\\work"},
        {"D:", "D:"},
        {"E:\\.\"", "E:\\.\\"},
        {" \t\r\n", ""},
        {"", ""},
        {"\xc2\xa0/tmp/x\xe3\x80\x80", "/tmp/x"},  // no-break space and ideographic space are White_Space
        {"/home/me/src", "/home/me/src"},
        {"\\.", ""},
        {"é\\.", "é"},  // two characters, not two bytes: no drive rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(normalize_cwd_arg(c.raw), c.want);
    }
}

TEST(CommandLine, CwdWalkAndMultiFlag) {
    struct Case {
        std::vector<std::string> args;  // after the program path
        std::optional<std::string> cwd;
        bool multi;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"--cwd", "D:\\a", "--cwd", "D:\\b"}, "D:\\a", false},
        {{"--cwd=D:\\a", "--cwd", "D:\\b"}, "D:\\a", false},
        {{"--cwd="}, "", false},
        {{"--cwd"}, std::nullopt, false},
        {{"--cwd", "--multi"}, "--multi", true},
        {{"--CWD", "D:\\a", "--Multi"}, std::nullopt, false},
        {{"--cwdx", "/a"}, std::nullopt, false},
        {{"x", "--multi", "--cwd=/srv"}, "/srv", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"/usr/bin/quorvane"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(find_cwd_arg(args), c.cwd);
        EXPECT_EQ(has_flag(args, "--multi"), c.multi);
    }
}

TEST(CommandLine, ProgramPathIsSearchedToo) {
    std::vector<std::string> args = {"--cwd=/from/argv0"};
    EXPECT_EQ(find_cwd_arg(args), "/from/argv0");
}

TEST(CommandLine, ArgumentsThatAreNotUtf8AreDecodedLossily) {
    char arg0[] = "quorvane";
    char arg1[] = "--cwd=/tmp/\xff\xfe";
    char* argv[] = {arg0, arg1, nullptr};
    auto args = command_line_args(2, argv);
    EXPECT_EQ(find_cwd_arg(args), "/tmp/\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace quorvane::app
