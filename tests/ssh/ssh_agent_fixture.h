#pragma once
// A real OpenSSH ssh-agent on a socket of its own, and $SSH_AUTH_SOCK pointing at it while the
// fixture lives.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "key_fixtures.h"
#include "support/background_program.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace quorvane::test {

class SshAgent {
public:
    SshAgent()
        : socket_(dir_.path() / "agent.sock"),
          // A key added with confirmation is then refused at every signature: no dialog can answer.
          agent_({"/usr/bin/ssh-agent", "-D", "-a", socket_.string()}, {"SSH_ASKPASS=/bin/false", "DISPLAY="}),
          env_("SSH_AUTH_SOCK", socket_.string()) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(socket_)) {
            if (std::chrono::steady_clock::now() > guard) throw std::runtime_error("ssh-agent did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Runs ssh-add against this agent: `ssh-add [options…] key`.
    void add(const std::filesystem::path& key, std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {"/usr/bin/env", "SSH_AUTH_SOCK=" + socket_.string(), "/usr/bin/ssh-add", "-q"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(key.string());
        must_run(argv);
    }

    const std::filesystem::path& socket() const { return socket_; }

private:
    TempDir dir_;
    std::filesystem::path socket_;
    BackgroundProgram agent_;
    ScopedEnv env_;
};

}  // namespace quorvane::test
