// The server commands against a real sshd whose login home holds the agents' files.
#include <gtest/gtest.h>

#include "insight/insight_commands.h"
#include "insight/server_access.h"
#include "sftp/sftp_rig.h"
#include "ssh/exec.h"
#include "ssh/live_connections.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;
using command::ArgType;
using command::Presence;

const std::vector<command::ArgSpec> probe_args = {{"path", ArgType::path}, {"serverId", ArgType::string, Presence::optional}};

struct ServerCommandsTest : ::testing::Test {
    sftp::SftpRig rig;
    fs::path home = rig.sshd.login_home();

    void git(const std::vector<std::string>& args, const fs::path& in) {
        std::vector<std::string> argv = {"/usr/bin/git", "-C", in.string(), "-c", "user.name=T", "-c", "user.email=t@example.com"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = test::run_program(argv, "");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // A repository in the login home with a linked worktree "wt" on branch feat.
    fs::path remote_worktree() {
        fs::path repo = home / "repo";
        fs::create_directories(repo);
        git({"init", "-q", "-b", "main"}, repo);
        std::ofstream(repo / "a.txt") << "a\n";
        git({"add", "a.txt"}, repo);
        git({"commit", "-q", "-m", "first"}, repo);
        git({"worktree", "add", "-q", "-b", "feat", (repo / "wt").string()}, repo);
        return repo / "wt";
    }
    // A saved server that nothing listens for.
    void save_stopped_server(const std::string& id) {
        auto c = config::load_store();
        ASSERT_TRUE(c) << c.error();
        config::Server s = c->servers.front();
        s.id = id;
        s.port = static_cast<std::uint16_t>(test::free_loopback_port());
        c->servers.push_back(s);
        ASSERT_TRUE(config::write_store(*c));
    }
};

TEST_F(ServerCommandsTest, WorktreeProbeOnANewAndOnALiveConnection) {
    auto wt = remote_worktree();
    auto fresh = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "srv"}}, probe_args);
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ((*fresh)["isWorktree"], true);
    EXPECT_EQ((*fresh)["branch"], "feat");
    auto missing = rig.call(worktree_probe, {{"path", (home / "none").string()}, {"serverId", "srv"}}, probe_args);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ((*missing)["isWorktree"], false);

    // A pane's connection serves a server whose saved profile is gone.
    auto live = rig.ssh();
    ASSERT_TRUE(live) << live.error();
    ssh::register_live_connection("deleted", live->handle);
    auto borrowed = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "deleted"}}, probe_args);
    ASSERT_TRUE(borrowed) << borrowed.error();
    EXPECT_EQ((*borrowed)["branch"], "feat");
    EXPECT_TRUE(ssh::find_live_connection("deleted")) << "the borrowed connection stays open";

    auto spaces = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "  "}}, probe_args);
    ASSERT_FALSE(spaces);
    EXPECT_EQ(spaces.error(), "server not found");
}

TEST_F(ServerCommandsTest, WorktreeProbeOfAStoppedServerAnswersTheConnectError) {
    save_stopped_server("stopped");
    auto r = rig.call(worktree_probe, {{"path", "/tmp"}, {"serverId", "stopped"}}, probe_args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connect failed: Connection refused (os error 111)");
}

TEST_F(ServerCommandsTest, ExecOutputIsKeptUpToItsMark) {
    auto connection = rig.ssh();
    ASSERT_TRUE(connection) << connection.error();
    auto small = test::run_task(ssh::exec_capture(*connection, "printf out; printf err >&2; exit 3", 65536));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(*small, "out");
    auto big = test::run_task(ssh::exec_capture(*connection, "head -c 300000 /dev/zero", 65536));
    ASSERT_TRUE(big) << big.error();
    EXPECT_GE(big->size(), 65536u);
    EXPECT_LT(big->size(), 300000u);
}

}  // namespace
}  // namespace quorvane::insight
