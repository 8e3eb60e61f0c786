// Holds the page's typed command table to the dispatcher's: the page is built with the file the
// table writes, so a row changed without `make command-table` would let the two drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "app/page_command_table.h"
#include "sftp/sftp_commands.h"
#include "support/build_paths.h"

namespace quorvane::app {
namespace {

// The text is compared whole, byte for byte, so a change in the order or spacing of the written
// rows fails it as surely as a changed row does.
TEST(CommandTable, ThePagesTableIsWrittenFromThisOne) {
    // Binary mode hands over the bytes as they lie on disk, which the exact comparison below
    // depends on.
    std::ifstream file(test::build::page_command_table(), std::ios::binary);
    ASSERT_TRUE(file) << test::build::page_command_table();
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), page_command_table(CommandTable().rows())) << "run `make command-table` and commit the file";
}

// Drops the decoded value and keeps only success or the error text. Decoders of different argument
// structs thereby share one signature, and their addresses fit in one table of function pointers.
template <class A>
std::expected<void, std::string> decoded(std::string_view command, const command::Payload& payload) {
    auto args = command::decode<A>(command, payload);
    if (!args) return std::unexpected(args.error());
    return {};
}

TEST(CommandTable, RemotePathsOfTheSftpCommandsRefuseANul) {
    // The length is given because a plain literal would end at the NUL and leave a valid path: 10
    // characters, the NUL and 4 more make 15.
    const std::string with_nul("/srv/a.txt\0.bak", 15);
    using Decode = std::expected<void, std::string> (*)(std::string_view, const command::Payload&);
    struct Case {
        const char* command;
        const char* key;
        Decode decode;
    };
    const Case cases[] = {
        {"sftp_list", "path", decoded<sftp::SftpPathArgs>},
        {"sftp_mkdir", "path", decoded<sftp::SftpPathArgs>},
        {"sftp_remove", "path", decoded<sftp::SftpRemoveArgs>},
        {"sftp_rename", "from", decoded<sftp::SftpRenameArgs>},
        {"sftp_rename", "to", decoded<sftp::SftpRenameArgs>},
        {"sftp_download", "remote", decoded<sftp::SftpDownloadArgs>},
        {"sftp_download", "local", decoded<sftp::SftpDownloadArgs>},
        {"sftp_upload", "remote", decoded<sftp::SftpUploadArgs>},
        {"sftp_upload", "local", decoded<sftp::SftpUploadArgs>},
    };
    const CommandTable commands;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.key);
        const auto* found = commands.find(c.command);
        ASSERT_NE(found, nullptr);
        auto spec = std::find_if(found->args.begin(), found->args.end(), [&](const auto& s) { return s.key == c.key; });
        ASSERT_NE(spec, found->args.end());
        EXPECT_EQ(spec->type, command::ArgType::path);
        // Holds a valid value for every key the cases name, so once one of them is replaced the
        // NUL is the sole reason to refuse.
        Json args = {{"id", "x"}, {"path", "/p"}, {"from", "/f"}, {"to", "/t"}, {"remote", "/r"}, {"local", "/l"}, {"isDir", false}};
        args[c.key] = with_nul;
        auto taken = c.decode(c.command, {args});
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error(), "invalid args `" + std::string(c.key) + "` for command `" + c.command +
                                     "`: a path may not hold a NUL character");
    }
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    const CommandTable commands;
    ASSERT_NE(commands.find("take_initial_cwd"), nullptr);
    // Each name is one small step from the real one: another case, a trailing space, a letter
    // short, nothing at all, a letter too many.
    for (const char* name : {"Take_initial_cwd", "take_initial_cwd ", "take_initial_cw", "", "take_initial_cwdd"}) {
        EXPECT_EQ(commands.find(name), nullptr) << '"' << name << '"';
    }
}

}  // namespace
}  // namespace quorvane::app
