// Terminal output through our SSH sessions against the OpenSSH client. One run starts its own sshd
// on 127.0.0.1 (one cipher only, so both clients use the same), then has the remote shell print
// 256 MiB of zeros: once through ssh_open_shell with a page that acknowledges every chunk at once,
// once through `ssh -tt` into /dev/null; then both again through one jump host (the same sshd
// forwarding to itself). Prints the median of three interleaved rounds of each of the four rates and,
// last, ours ÷ OpenSSH for the direct path. Also prints the client side's CPU seconds per GiB on the
// direct path: this process for ours, the ssh process for OpenSSH (the sshd is the same for both),
// and just before the last line their quotient, ours ÷ OpenSSH ("cpu ratio", lower is better).
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

#include "app/setup.h"
#include "app/commands.h"
#include "command/runtime.h"
#include "config/store.h"
#include "keys/known_hosts.h"
#include "session/session_manager.h"
#include "ssh/shell.h"
#include "support/run_program.h"
#include "support/saved_server.h"
#include "rounds/rounds.h"
#include "support/sshd_fixture.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr std::size_t total_bytes = 256u * 1024 * 1024;
constexpr int rounds = 3;
const std::string cipher = "aes128-gcm@openssh.com";

// Acknowledges each chunk as soon as it is emitted; counts the bytes; notes the end.
class AcknowledgingPage final : public EventSink, public WindowControl {
public:
    std::shared_ptr<session::SessionManager> sessions;

    void emit(std::string_view, std::string_view event, const Json& payload) override {
        if (event == "ssh-closed") {
            std::lock_guard lock(mutex_);
            closed_ = true;
            changed_.notify_all();
        } else if (event == "ssh-data") {
            count(payload.at("sessionId").get<std::string>(), payload.at("b64").get<std::string>().size());
        }
    }
    // The chunk's size is read off its Base64 text, as cheaply as the page would take it.
    void emit_json_text(std::string_view window, std::string_view event, std::string payload) override {
        if (event != "ssh-data") return emit(window, event, Json::parse(payload));
        auto id_at = payload.find("\"sessionId\":\"") + 13;
        auto id = payload.substr(id_at, payload.find('"', id_at) - id_at);
        auto b64_at = payload.find("\"b64\":\"") + 7;
        count(id, payload.find('"', b64_at) - b64_at);
    }
    void request(std::string_view, std::string_view) override {}

    void wait_closed() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_; });
        closed_ = false;
    }
    std::size_t take_bytes() { return std::exchange(bytes_, 0); }

private:
    void count(const std::string& id, std::size_t b64_length) {
        const std::size_t n = b64_length / 4 * 3;
        bytes_ += n;
        sessions->acknowledge_output(id, n);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::size_t bytes_ = 0;
};

// A run's rate and the client's CPU seconds per GiB moved.
struct Measure {
    double rate = 0;
    double cpu_per_gib = 0;
};

double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double per_gib(double cpu, std::size_t bytes) { return cpu / (static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0)); }

// The rounds of one path, reported by their medians.
struct Rounds {
    std::vector<double> rate, cpu_per_gib;
    void add(const Measure& m) {
        rate.push_back(m.rate);
        cpu_per_gib.push_back(m.cpu_per_gib);
    }
    Measure median() const { return {bench::median(rate), bench::median(cpu_per_gib)}; }
};

double mib_per_second(std::size_t bytes, Clock::duration took) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(took).count();
}

Measure ours(command::Runtime& runtime, command::AppContext& app, AcknowledgingPage& page, ssh::ConnectParams params) {
    params.startup = "head -c " + std::to_string(total_bytes) + " /dev/zero; exit";
    const double cpu_before = cpu_seconds(RUSAGE_SELF);
    const auto start = Clock::now();
    auto id = boost::asio::co_spawn(runtime.io(), ssh::ssh_open_shell(app, *page.sessions, params), boost::asio::use_future).get();
    if (!id) {
        std::fprintf(stderr, "ssh_open_shell: %s\n", id.error().c_str());
        return {-1, 0};
    }
    page.wait_closed();
    const auto took = Clock::now() - start;
    const std::size_t bytes = page.take_bytes();
    return {mib_per_second(bytes, took), per_gib(cpu_seconds(RUSAGE_SELF) - cpu_before, bytes)};
}

Measure openssh(const test::Sshd& sshd, bool via_jump) {
    const auto port = std::to_string(sshd.port());
    const std::string common = " -i " + sshd.client_key().string() +
                               " -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no -o BatchMode=yes -o LogLevel=ERROR -c " + cipher;
    std::string command = "/usr/bin/ssh -n -tt" + common + " -p " + port;
    if (via_jump) command += " -o ProxyCommand='/usr/bin/ssh" + common + " -p " + port + " -W %h:%p " + sshd.user() + "@127.0.0.1'";
    command += " " + sshd.user() + "@127.0.0.1 'head -c " + std::to_string(total_bytes) + " /dev/zero' >/dev/null 2>&1";
    // The clients are this process's children, counted once they have been waited for.
    const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    auto r = test::run_program({"/bin/sh", "-c", command}, "", std::chrono::seconds(120));
    const auto took = Clock::now() - start;
    if (r.exit_code != 0) {
        std::fprintf(stderr, "ssh failed (%d): %s\n", r.exit_code, r.err.c_str());
        std::exit(1);
    }
    return {mib_per_second(total_bytes, took), per_gib(cpu_seconds(RUSAGE_CHILDREN) - cpu_before, total_bytes)};
}

}  // namespace

int main() {
    test::TempHome home;
    test::Sshd sshd(test::SshdOptions{.extra_config = {"Ciphers " + cipher}});
    auto keygen = test::run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(keygen.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519", fingerprint);

    auto jump = test::saved_key_server("bench-jump", sshd);
    jump.name = "bench jump";
    auto document = config::default_config();
    document.servers = {jump};
    (void)config::write_store(document);

    command::Runtime runtime;
    AcknowledgingPage page;
    const app::CommandTable commands;
    auto app = app::run_setup_hook(runtime, page, page, commands);
    page.sessions = commands.sessions();

    ssh::ConnectParams params;
    params.host = "127.0.0.1";
    params.port = static_cast<std::uint16_t>(sshd.port());
    params.user = sshd.user();
    params.auth = "key";
    params.key_path = sshd.client_key().string();

    Rounds direct_ours_rounds, direct_openssh_rounds;
    std::vector<double> jump_ours_rates, jump_openssh_rates;
    auto via_jump = params;
    // A saved jump server's secret is looked up in the credential store, which needs a session bus.
    via_jump.jump_server_id = jump.id;
    for (int round = 0; round < rounds; ++round) {
        const Measure direct = ours(runtime, app, page, params);
        if (direct.rate < 0) return 1;
        direct_ours_rounds.add(direct);
        direct_openssh_rounds.add(openssh(sshd, false));
        std::printf("round %d direct: ours %.1f MiB/s, %.2f CPU s/GiB; OpenSSH %.1f MiB/s, %.2f CPU s/GiB; load %s\n",
                    round + 1, direct.rate, direct.cpu_per_gib, direct_openssh_rounds.rate.back(),
                    direct_openssh_rounds.cpu_per_gib.back(), bench::load_average().c_str());
        std::fflush(stdout);
        const double jumped = ours(runtime, app, page, via_jump).rate;
        if (jumped < 0) continue;
        jump_ours_rates.push_back(jumped);
        jump_openssh_rates.push_back(openssh(sshd, true).rate);
    }
    const Measure direct_ours = direct_ours_rounds.median(), direct_openssh = direct_openssh_rounds.median();
    const double jump_ours = bench::median(jump_ours_rates), jump_openssh = bench::median(jump_openssh_rates);
    bench::print_load();

    std::printf("cipher: %s, median of %d rounds\n", cipher.c_str(), rounds);
    std::printf("ssh_connect direct: %.1f MiB/s, %.2f CPU s/GiB\n", direct_ours.rate, direct_ours.cpu_per_gib);
    std::printf("OpenSSH ssh direct: %.1f MiB/s, %.2f CPU s/GiB\n", direct_openssh.rate, direct_openssh.cpu_per_gib);
    if (jump_ours == 0) {
        std::printf("through one jump: not measured (no Secret Service; run under tests/support/with_secret_service)\n");
    } else {
        std::printf("ssh_connect through one jump: %.1f MiB/s\n", jump_ours);
        std::printf("OpenSSH ssh through one jump: %.1f MiB/s\n", jump_openssh);
        std::printf("jump ratio: %.2f\n", jump_ours / jump_openssh);
    }
    // Lower is better here: the client side's CPU per GiB, ours over OpenSSH's, on the direct path.
    std::printf("cpu ratio: %.2f\n", direct_ours.cpu_per_gib / direct_openssh.cpu_per_gib);
    std::printf("ratio: %.2f\n", direct_ours.rate / direct_openssh.rate);
    runtime.stop();
    return 0;
}
