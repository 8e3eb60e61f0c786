// What the transfers ask of a server that a real sshd cannot be made to offer or to say: the
// rename it is offered or not, and names no real file system holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fake_sftp_server.h"
#include "run_task.h"
#include "session/session_fixture.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "sftp/transfer.h"
#include "support/temp_home.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
namespace fxp = detail::fxp;
using test::FakeSftpScript;
using test::FakeSftpServer;
using test::run_task;

// A registered connection whose session talks to the fake; it has no SSH connection under it.
std::shared_ptr<SftpConnection> connect_to(FakeSftpServer& server, command::AppContext& app) {
    auto session = run_task(detail::start_session(server.engine()));
    EXPECT_TRUE(session) << session.error();
    auto connection = std::make_shared<SftpConnection>(ssh::SshConnection{}, SftpClient(std::move(*session)));
    app.sftp->insert("fake", connection);
    return connection;
}

std::vector<std::uint8_t> after_open(std::vector<std::uint8_t> types) {
    auto open = std::find(types.begin(), types.end(), fxp::open);
    return {open, types.end()};
}

TEST(TransferFake, AReplacingUploadRenamesInOneStepWhenTheServerOffersIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> extensions;
        std::vector<std::uint8_t> requests;
        std::vector<std::string> extended;
    };
    const Case cases[] = {
        // Nothing is removed first, so a failed rename never leaves the target gone.
        {"offered", {{"posix-rename@openssh.com", "1"}}, {fxp::open, fxp::write, fxp::close, fxp::extended}, {"posix-rename@openssh.com"}},
        {"not offered", {}, {fxp::open, fxp::write, fxp::close, fxp::remove, fxp::rename}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream(dir.path() / "f") << "bytes";
        test::AppFixture fixture;
        FakeSftpServer server({.extensions = c.extensions});
        auto connection = connect_to(server, fixture.app);
        auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", 5, 1, 1));
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(after_open(server.request_types()), c.requests);
        auto extended = server.extended_names();
        std::erase(extended, "limits@openssh.com");
        EXPECT_EQ(extended, c.extended);
    }
}

TEST(TransferFake, NamesThatCannotBeOneLocalNameAreCountedAndNeverUsed) {
    test::TempDir dir;
    test::AppFixture fixture;
    FakeSftpServer server({.file = "data", .dir_batches = {{".", "..", "", "../up", "a/b", std::string("n\0ul", 4), "ok"}},
                           .stat_permissions = 040755});
    connect_to(server, fixture.app);
    const auto local = dir.path() / "got";
    const auto args = Json{{"id", "fake"}, {"remote", "/folder"}, {"local", local.string()}};
    auto taken = command::take_args("sftp_download", {{"id", command::ArgType::string}, {"remote", command::ArgType::path},
                                                      {"local", command::ArgType::path}}, {args});
    ASSERT_TRUE(taken) << taken.error();
    const std::string window = "sftp-fake";
    auto result = run_task(sftp_download({*taken, fixture.app, window}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "4 file(s) failed — unsafe name skipped: n\\0ul") << result.error();
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) made.push_back(fs::relative(e.path(), dir.path()).string());
    EXPECT_EQ(made, (std::vector<std::string>{"got", "got/ok"}));
    EXPECT_EQ(fs::file_size(local / "ok"), 4u);
}

}  // namespace
}  // namespace quorvane::sftp
