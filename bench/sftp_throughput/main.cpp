// File transfers through our SFTP commands against the OpenSSH sftp client, doing the same work:
// one run starts its own sshd on 127.0.0.1 (one cipher only, so both clients use the same), and
// every transfer, ours and OpenSSH's alike, connects, logs in and opens its SFTP session before
// it moves anything. Uploads ask the server to sync each file on both sides (OpenSSH with -f),
// downloads sync nothing on either. Moves a 256 MiB file and a folder of 500 small files up and
// down in alternating rounds and prints the median time of each; the ratio is OpenSSH's time ÷
// ours for the worst of the four, so above 1 is faster than OpenSSH. Every step waits under a deadline
// and, when one passes, the run ends saying what it waited for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/commands.h"
#include "command/command_args.h"
#include "command/runtime.h"
#include "keys/known_hosts.h"
#include "rounds/rounds.h"
#include "steps/step_deadline.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "support/run_program.h"
#include "support/sshd_fixture.h"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t big_file_bytes = 256u * 1024 * 1024;
constexpr int small_files = 500;
constexpr int rounds = 3;
const std::string cipher = "aes128-gcm@openssh.com";
// Far beyond what each step takes here, so only a stalled one reaches them. The connect's own
// limit is 60 s; a transfer moves at least 256 MiB.
constexpr auto connect_limit = std::chrono::seconds(90);
constexpr auto setup_limit = std::chrono::seconds(60);
constexpr auto transfer_limit = std::chrono::seconds(300);

// The transfers' events go nowhere, as with no SFTP window open.
class NoPage final : public EventSink, public WindowControl {
public:
    void emit(std::string_view, std::string_view, const Json&) override {}
    void request(std::string_view, std::string_view) override {}
};

// Thrown, so the sshd and the temporary folders are still cleaned away.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string bytes_of(std::size_t size, std::size_t seed) {
    std::string block(size, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
    return block;
}

void write_big_file(const fs::path& path) {
    const auto block = bytes_of(1 << 20, 0);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < big_file_bytes; written += block.size()) out << block;
}

// Between 1 and 16 KiB each, like a source tree's.
void write_small_files(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < small_files; ++i) {
        std::ofstream(folder / ("file" + std::to_string(i) + ".txt"), std::ios::binary) << bytes_of(1024 + (i * 7919) % (15 * 1024), i);
    }
}

// One of our commands on a connection of its own, as an SFTP window makes one.
class Ours {
public:
    Ours(const test::Sshd& sshd, command::Runtime& runtime, command::AppContext& app) : runtime_(runtime), app_(app) {
        params_.host = "127.0.0.1";
        params_.port = static_cast<std::uint16_t>(sshd.port());
        params_.user = sshd.user();
        params_.auth = "key";
        params_.key_path = sshd.client_key().string();
    }

    template <class A>
    void run(const std::string& name, command::BoundTaskBody<A, sftp::SftpManager> body, const Json& args) {
        auto ssh = bench::await_step(runtime_, ssh::ssh_connect_with_timeout(params_), connect_limit,
                                     "our connect to the test sshd (" + name + ")");
        if (!ssh) fail("connect: " + ssh.error());
        auto client = bench::await_step(runtime_, sftp::sftp_open_session(*ssh), setup_limit,
                                        "our SFTP session to open (" + name + ")");
        if (!client) fail("sftp setup: " + client.error());
        connections_.insert("bench", std::make_shared<sftp::SftpConnection>(std::move(*ssh), std::move(*client)));
        auto taken = command::decode<A>("bench", {args});
        if (!taken) fail(taken.error());
        const std::string window = "sftp-bench";
        auto done = bench::await_step(runtime_, body(connections_, command::CallWith<A>{{app_, window}, *taken}), transfer_limit,
                                      "our " + name);
        if (!done) fail("transfer failed: " + done.error());
        connections_.remove("bench");
    }

private:
    command::Runtime& runtime_;
    command::AppContext& app_;
    sftp::SftpManager connections_;
    ssh::ConnectParams params_;
};

void openssh(const test::Sshd& sshd, const std::string& name, const fs::path& batch_file, const std::string& batch,
             bool sync_files) {
    std::ofstream(batch_file) << batch;
    std::vector<std::string> command = {"/usr/bin/sftp", "-q", "-b", batch_file.string(), "-i", sshd.client_key().string(),
                                        "-o", "UserKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=no",
                                        "-o", "LogLevel=ERROR", "-c", cipher, "-P", std::to_string(sshd.port())};
    if (sync_files) command.push_back("-f");
    command.push_back(sshd.user() + "@127.0.0.1");
    const auto start = Clock::now();
    auto r = test::run_program(command, "", transfer_limit);
    if (r.exit_code != 0 && Clock::now() - start >= transfer_limit) {
        fail(bench::timed_out_text("OpenSSH sftp's " + name + " (killed)", transfer_limit));
    }
    if (r.exit_code != 0) fail("sftp failed (" + std::to_string(r.exit_code) + "): " + r.err);
}

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Measured {
    std::string name;
    std::vector<double> ours, openssh;
};

int run() {
    test::TempHome home;
    test::TempDir dir;
    test::Sshd sshd(test::SshdOptions{.extra_config = {"Ciphers " + cipher}});
    auto keygen = test::run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(keygen.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519", fingerprint);

    command::Runtime runtime;
    NoPage page;
    const app::CommandTable commands;
    auto app = app::run_setup_hook(runtime, page, page, commands);
    Ours ours(sshd, runtime, app);

    const auto big = dir.path() / "big.bin";
    write_big_file(big);
    const auto small = dir.path() / "small";
    write_small_files(small);
    const auto remote_big = (dir.path() / "remote.bin").string();
    const auto fetched_big = (dir.path() / "fetched.bin").string();
    const auto remote_small = dir.path() / "remote-small";
    const auto fetched_small = dir.path() / "fetched-small";
    const auto batch_file = dir.path() / "batch";

    // Each transfer starts where the same transfer of the other client started: nothing at the
    // target, so a folder is made anew rather than entered.
    auto fresh = [](const fs::path& target) { fs::remove_all(target); };
    auto file_args = [](const fs::path& local, const fs::path& remote) {
        return Json{{"id", "bench"}, {"local", local.string()}, {"remote", remote.string()}};
    };
    struct Transfer {
        std::string name;
        fs::path target;
        bool upload;
        Json args;
        std::string batch;
        bool sync_files;
    };
    const std::vector<Transfer> transfers = {
        {"upload 256 MiB", remote_big, true, file_args(big, remote_big),
         "put " + big.string() + " " + remote_big + "\n", true},
        {"download 256 MiB", fetched_big, false, file_args(fetched_big, remote_big),
         "get " + remote_big + " " + fetched_big + "\n", false},
        {"upload 500 small files", remote_small, true, file_args(small, remote_small),
         "put -r " + small.string() + " " + remote_small.string() + "\n", true},
        {"download 500 small files", fetched_small, false, file_args(fetched_small, remote_small),
         "get -r " + remote_small.string() + " " + fetched_small.string() + "\n", false},
    };

    std::vector<Measured> measured;
    for (const auto& t : transfers) measured.push_back({t.name, {}, {}});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < transfers.size(); ++i) {
            const auto& t = transfers[i];
            // Who goes first alternates, so neither always meets a warm or a cold page cache.
            const bool ours_first = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                fresh(t.target);
                if ((turn == 0) == ours_first) {
                    measured[i].ours.push_back(seconds([&] {
                        // The two take different argument structs, so each is named here.
                        if (t.upload) {
                            ours.run(t.name, sftp::sftp_upload, t.args);
                        } else {
                            ours.run(t.name, sftp::sftp_download, t.args);
                        }
                    }));
                } else {
                    measured[i].openssh.push_back(seconds([&] { openssh(sshd, t.name, batch_file, t.batch, t.sync_files); }));
                }
            }
            std::printf("round %d %s: ours %.2f s, OpenSSH sftp %.2f s; load %s\n", round + 1, t.name.c_str(),
                        measured[i].ours.back(), measured[i].openssh.back(), bench::load_average().c_str());
            std::fflush(stdout);
        }
    }

    std::printf("cipher: %s, median of %d rounds, connect and login counted on both sides\n", cipher.c_str(), rounds);
    double worst = 0;
    bool first = true;
    for (const auto& m : measured) {
        const double o = bench::median(m.ours), s = bench::median(m.openssh), r = s / o;
        std::printf("%s: ours %.2f s, OpenSSH sftp %.2f s, ratio %.2f\n", m.name.c_str(), o, s, r);
        worst = first ? r : std::min(worst, r);
        first = false;
    }
    std::printf("ratio: %.2f\n", worst);
    runtime.stop();
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const bench::StepTimedOut&) {
        return 1;  // said when the deadline passed
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
