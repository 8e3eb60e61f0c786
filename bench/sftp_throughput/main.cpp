// File transfers through our SFTP engine against the OpenSSH sftp client. One run starts its own
// sshd on 127.0.0.1 (one cipher only, so both clients use the same) and moves a 256 MiB file up
// and down: through sftp_upload_file and sftp_download_file, and through `sftp -b` in batch mode.
// Prints the best of two interleaved rounds of each of the four rates and, last, ours ÷ OpenSSH
// for the slower of the two directions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/setup.h"
#include "command/runtime.h"
#include "keys/known_hosts.h"
#include "sftp/sftp_manager.h"
#include "sftp/run_task.h"
#include "sftp/transfer.h"
#include "support/run_program.h"
#include "support/sshd_fixture.h"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t total_bytes = 256u * 1024 * 1024;
constexpr int rounds = 2;
const std::string cipher = "aes128-gcm@openssh.com";

// The transfers' events go nowhere, as with no SFTP window open.
class NoPage final : public EventSink, public WindowControl {
public:
    void emit(std::string_view, std::string_view, const Json&) override {}
    void request(std::string_view, std::string_view) override {}
};

double mib_per_second(Clock::duration took) {
    return static_cast<double>(total_bytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(took).count();
}

void write_source(const fs::path& path) {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < total_bytes; written += block.size()) out << block;
}

template <class Transfer>
double ours(Transfer transfer) {
    const auto start = Clock::now();
    auto done = test::run_task(transfer());
    const auto took = Clock::now() - start;
    if (!done) {
        std::fprintf(stderr, "transfer failed: %s\n", done.error().c_str());
        std::exit(1);
    }
    return mib_per_second(took);
}

double openssh(const test::Sshd& sshd, const fs::path& batch_file, const std::string& batch) {
    std::ofstream(batch_file) << batch;
    const std::vector<std::string> command = {"/usr/bin/sftp", "-q", "-b", batch_file.string(), "-i", sshd.client_key().string(),
                                              "-o", "UserKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=no",
                                              "-o", "LogLevel=ERROR", "-c", cipher, "-P", std::to_string(sshd.port()),
                                              sshd.user() + "@127.0.0.1"};
    const auto start = Clock::now();
    auto r = test::run_program(command, "", std::chrono::seconds(120));
    const auto took = Clock::now() - start;
    if (r.exit_code != 0) {
        std::fprintf(stderr, "sftp failed (%d): %s\n", r.exit_code, r.err.c_str());
        std::exit(1);
    }
    return mib_per_second(took);
}

}  // namespace

int main() {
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
    auto app = app::run_setup_hook(runtime, page, page);

    ssh::ConnectParams params;
    params.host = "127.0.0.1";
    params.port = static_cast<std::uint16_t>(sshd.port());
    params.user = sshd.user();
    params.auth = "key";
    params.key_path = sshd.client_key().string();
    auto ssh = test::run_task(ssh::ssh_connect_with_timeout(params));
    if (!ssh) {
        std::fprintf(stderr, "connect: %s\n", ssh.error().c_str());
        return 1;
    }
    auto client = test::run_task(sftp::sftp_open_session(*ssh));
    if (!client) {
        std::fprintf(stderr, "sftp setup: %s\n", client.error().c_str());
        return 1;
    }
    sftp::SftpConnection connection(std::move(*ssh), std::move(*client));

    const auto source = dir.path() / "source.bin";
    write_source(source);
    const auto remote = (dir.path() / "remote.bin").string();
    const auto fetched = (dir.path() / "fetched.bin").string();
    const auto batch_file = dir.path() / "batch";

    auto upload = [&] { return sftp::sftp_upload_file(app, connection, "bench", source.string(), remote, total_bytes, 1, 1); };
    auto download = [&] { return sftp::sftp_download_file(app, connection, "bench", remote, fetched, total_bytes, 1, 1); };
    double up_ours = 0, down_ours = 0, up_openssh = 0, down_openssh = 0;
    // The best of interleaved rounds, so that a busy machine's stalls count as little as they can.
    for (int round = 0; round < rounds; ++round) {
        up_ours = std::max(up_ours, ours(upload));
        up_openssh = std::max(up_openssh, openssh(sshd, batch_file, "put " + source.string() + " " + remote + "\n"));
        down_ours = std::max(down_ours, ours(download));
        down_openssh = std::max(down_openssh, openssh(sshd, batch_file, "get " + remote + " " + fetched + "\n"));
    }

    std::printf("cipher: %s\n", cipher.c_str());
    std::printf("upload ours: %.1f MiB/s\n", up_ours);
    std::printf("upload OpenSSH sftp: %.1f MiB/s\n", up_openssh);
    std::printf("download ours: %.1f MiB/s\n", down_ours);
    std::printf("download OpenSSH sftp: %.1f MiB/s\n", down_openssh);
    std::printf("ratio: %.2f\n", std::min(up_ours / up_openssh, down_ours / down_openssh));
    runtime.stop();
    return 0;
}
