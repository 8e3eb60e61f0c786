// Reply files written on a real host over the SSH connection a pane already holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <fstream>

#include "coord_fixture.h"
#include "ssh/live_connections.h"
#include "ssh/shell_rig.h"
#include "ssh/ssh.h"
#include "support/sshd_fixture.h"

namespace quorvane::coord {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

Json reply_args(std::string id, bool ok, std::string text) {
    return Json{{"serverId", "srv"}, {"id", std::move(id)}, {"ok", ok}, {"text", std::move(text)}};
}

TEST(ReplyFile, WritesAPrivateFileThroughTheLiveConnection) {
    test::TempHome home;
    test::Sshd sshd;
    test::trust_sshd(sshd);
    test::CoordFixture f;

    // The id is checked before any connection is looked for.
    for (const auto& id : std::vector<std::string>{"", "a/b", "a.b", "a b", std::string(65, 'a')}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(f.call("coord_reply_file", reply_args(id, true, "x")).error(), "bad reply id");
    }
    EXPECT_EQ(f.call("coord_reply_file", reply_args("r1", true, "x")).error(), "no live connection to that host");

    auto connected = boost::asio::co_spawn(f.runtime.io(), ssh::ssh_connect_with_timeout(test::key_login(sshd)),
                                           boost::asio::use_future)
                         .get();
    ASSERT_TRUE(connected) << connected.error();
    ssh::register_live_connection("srv", connected->handle);

    // A folder others could read is made private before anything is written into it.
    const fs::path folder = sshd.login_home() / ".quorvane";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    ASSERT_TRUE(f.call("coord_reply_file", reply_args("r1", true, "done")));
    EXPECT_EQ(file_text(folder / "reply-r1"), "1\ndone");
    EXPECT_EQ(mode_of(folder / "reply-r1"), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_FALSE(fs::exists(folder / "reply-r1.part"));

    // An older reply of the same id is replaced whole.
    ASSERT_TRUE(f.call("coord_reply_file", reply_args("r1", false, "\nline two\n")));
    EXPECT_EQ(file_text(folder / "reply-r1"), "0\n\nline two\n");
    const std::string longest(64, 'Z');
    ASSERT_TRUE(f.call("coord_reply_file", reply_args(longest, true, "")));
    EXPECT_EQ(file_text(folder / ("reply-" + longest)), "1\n");
}

}  // namespace
}  // namespace quorvane::coord
