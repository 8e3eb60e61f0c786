#pragma once
// A real sshd whose key is trusted, a saved server for it, and the context the SFTP commands run in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/store.h"
#include "call_command.h"
#include "run_task.h"
#include "sftp/sftp.h"
#include "platform/sftp_desktop.h"
#include "sftp/edit_in_place.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "ssh/shell_rig.h"
#include "support/saved_server.h"
#include "support/sshd_fixture.h"

namespace quorvane::sftp {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// How the rig's user logs in: as the user running the tests, or as the sshd's own test user, who
// unlike root is held to the files' modes.
enum class Login { own_user,
                   test_user };

inline test::SshdOptions for_login(test::SshdOptions options, Login login) {
    if (login == Login::test_user) options.test_user = true;
    return options;
}

// A real sshd whose key is trusted, a saved server "srv" for it, and the commands' context.
class SftpRig {
public:
    explicit SftpRig(test::SshdOptions options = {}, Login login = Login::own_user)
        : sshd(for_login(std::move(options), login)) {
        test::trust_sshd(sshd);
        auto c = config::default_config();
        auto s = test::saved_key_server("srv", sshd);
        if (login == Login::test_user) s.user = test::Sshd::test_user;
        c.servers.push_back(s);
        EXPECT_TRUE(config::write_store(c));
    }

    template <class A>
    command::Result call(command::TaskBody<A> body, const Json& args) {
        return test::call_command(body, app, window, args);
    }
    template <class A>
    command::Result call(command::BoundTaskBody<A, SftpManager> body, const Json& args) {
        return test::call_command(body, connections, app, window, args);
    }
    template <class A>
    command::Result call(command::BoundTaskBody<A, EditOpening> body, const Json& args) {
        return test::call_command(body, editing, app, window, args);
    }

    std::string connect() {
        auto r = call(sftp_connect, {{"serverId", "srv"}});
        EXPECT_TRUE(r) << r.error();
        return r ? (*r)["id"].get<std::string>() : "";
    }

    command::Result list(const std::string& id, const std::string& path) {
        return call(sftp_list, {{"id", id}, {"path", path}});
    }

    command::Result remove(const std::string& id, const std::string& path, bool is_dir) {
        return call(sftp_remove, {{"id", id}, {"path", path}, {"isDir", is_dir}});
    }

    std::expected<ssh::SshConnection, std::string> ssh() { return test::run_task(ssh::ssh_connect_with_timeout(test::key_login(sshd))); }

    test::TempHome home;
    test::Sshd sshd;
    test::AppFixture fixture;
    command::AppContext& app = fixture.app;
    // What the SFTP commands are given: the open connections and the real desktop's opener.
    SftpManager connections;
    platform::SftpDesktop desktop{nullptr};
    EditOpening editing{connections, desktop};
    std::string window = "sftp-srv";
};

// The SFTP servers that tests of transfers and edits run against, each as the rig's subsystem:
// OpenSSH's own and an independent one with other habits (its REALPATH, codes and extensions).
inline const char* const sftp_servers[] = {"internal-sftp", test::green_end_sftp_server};

inline std::string sftp_server_name(const ::testing::TestParamInfo<const char*>& info) {
    return std::string_view(info.param) == "internal-sftp" ? "OpenSsh" : "GreenEnd";
}

}  // namespace quorvane::sftp
