#pragma once
// What the terminal-session tests share: a real sshd whose key is trusted, key-login parameters
// for it, and a watcher of the "ssh-data" and "ssh-closed" events of the application.
#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "async_runner.h"
#include "keys/known_hosts.h"
#include "session/session_fixture.h"
#include "ssh/ssh.h"
#include "support/run_program.h"
#include "support/sshd_fixture.h"
#include "util/base64.h"

namespace quorvane::test {

inline constexpr auto hang_guard = std::chrono::seconds(20);

inline void trust_sshd(const Sshd& sshd) {
    auto r = run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(r.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519", fingerprint));
}

inline ssh::ConnectParams key_login(const Sshd& sshd) {
    ssh::ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(sshd.port());
    p.user = sshd.user();
    p.auth = "key";
    p.key_path = sshd.client_key().string();
    return p;
}

// The pids of the processes whose parent is `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(std::stoi(name));
    }
    return found;
}

// Records every session's decoded output and close reason as the events arrive.
class SessionWatch {
public:
    explicit SessionWatch(EventRecorder& recorder) {
        recorder.on_event = [this](std::string_view event, const Json& payload) {
            std::lock_guard lock(mutex_);
            const auto id = payload.value("sessionId", std::string());
            if (event == "ssh-data") {
                auto bytes = util::base64_decode(payload.at("b64").get<std::string>());
                auto& s = sessions_[id];
                s.output += bytes.value_or("");
                s.pushes.push_back({std::chrono::steady_clock::now(), s.output.size()});
            } else if (event == "ssh-closed") {
                sessions_[id].closed = payload.at("reason").get<std::string>();
            }
            changed_.notify_all();
        };
    }

    struct Push {
        std::chrono::steady_clock::time_point at;
        std::size_t total;  // output bytes so far, this push included
    };

    // True once the session's output holds `text` (within the hang guard).
    bool wait_output(const std::string& id, const std::string& text) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hang_guard, [&] { return sessions_[id].output.find(text) != std::string::npos; });
    }

    bool wait_bytes(const std::string& id, std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hang_guard, [&] { return sessions_[id].output.size() >= n; });
    }

    // The close reason, or empty when none came within the hang guard.
    std::string wait_closed(const std::string& id) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, hang_guard, [&] { return !sessions_[id].closed.empty(); });
        return sessions_[id].closed;
    }

    std::string output(const std::string& id) {
        std::lock_guard lock(mutex_);
        return sessions_[id].output;
    }

    std::vector<Push> pushes(const std::string& id) {
        std::lock_guard lock(mutex_);
        return sessions_[id].pushes;
    }

private:
    struct Seen {
        std::string output;
        std::string closed;
        std::vector<Push> pushes;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Seen> sessions_;
};

}  // namespace quorvane::test
