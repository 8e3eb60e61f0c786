/*
 * Checks how the text of a shells file becomes a list of choices, with a table of texts run
 * through shell_choices and a predicate that decides which programs are usable.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "local/shell_list.h"

namespace quorvane::test {
namespace {

using Shells = std::vector<std::string>;

TEST(ShellChoices, KeepsUsableAbsolutePathsOnceInFileOrder) {
    const std::set<std::string> installed = {"/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/bin/sh"};
    // Answers from a fixed set, so the results do not depend on the shells of the machine running
    // the test.
    const auto usable = [&](const std::string& p) { return installed.count(p) > 0; };
    struct Case {
        const char* name;
        const char* text;
        Shells want;
    };
    const Case cases[] = {
        {"debian list", "# /etc/shells: valid login shells\n/bin/sh\n/bin/bash\n/usr/bin/zsh\n", {"/bin/sh", "/bin/bash", "/usr/bin/zsh"}},
        {"missing program skipped", "/bin/bash\n/usr/bin/tmux\n", {"/bin/bash"}},
        {"repeated entry once", "/bin/bash\n/usr/bin/fish\n/bin/bash\n", {"/bin/bash", "/usr/bin/fish"}},
        {"comments, blanks, CRLF, spaces", "\n  /usr/bin/zsh  # mine\r\n\t\n#/bin/bash\n", {"/usr/bin/zsh"}},
        {"relative names skipped", "bash\n./zsh\n/bin/sh", {"/bin/sh"}},
        {"empty list", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(local::shell_choices(c.text, usable), c.want);
    }
}

}  // namespace
}  // namespace quorvane::test
