// What the real window holds on a private X server while large output pours through it, as it
// ships: the memory of all its processes, looked at every 250 ms, before, at its highest during and
// after (once they are calm) one tab prints 200 MiB, and at its highest while five tabs held by a
// daemon, one this bench starts with a runtime folder of its own, print 50 MB each at the same
// time. The scrollbacks keep 10,000 lines a tab, so nearly all of a peak is output on its way:
// waiting in the window, in the web process or in garbage not yet collected. Memory is judged by
// PSS, as the footprint bench does. Prints each figure with its target, where the memory sat at the
// peak, and `ratio:` for the one furthest from its target (target ÷ measured; 1.00 or more meets
// them all).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "proto/socket_path.h"
#include "support/background_program.h"
#include "support/build_paths.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "window_common/bench_main.h"
#include "window_common/map_watch.h"
#include "window_common/process_group.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quorvane::bench::by_process;
using quorvane::bench::group_usage;
using quorvane::bench::GroupUsage;

constexpr double mib = 1024.0 * 1024.0;
constexpr std::size_t one_tab_bytes = 200u << 20;
constexpr std::size_t daemon_panes = 5;
constexpr std::size_t daemon_pane_bytes = 50'000'000;
constexpr double one_tab_peak_target_mib = 400;
constexpr double one_tab_left_over_target_mib = 50;
constexpr double daemon_panes_peak_target_mib = 500;
constexpr auto look = 250ms;
// Output is over once the processes together spend less than this share of a core for a few
// seconds in a row: above the idle figure, far below a page drawing output.
constexpr double calm_cores = 0.2;
constexpr int calm_seconds = 3;
constexpr auto output_limit = 240s;
// The shells and what they run are the workload, not the terminal.
const std::set<std::string> workload = {"bash", "sh", "dash", "cat"};

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

double mib_of(std::size_t bytes) { return static_cast<double>(bytes) / mib; }

// Lines of printable text, every fourth one coloured, to `bytes` or a little over.
void write_output_file(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (std::size_t written = 0, n = 0; written < bytes; ++n) {
        line = std::to_string(n);
        line.resize(12, ' ');
        if (n % 4 == 0) line += "\x1b[3" + std::to_string(1 + n % 7) + "m";
        line += "the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        if (n % 4 == 0) line += "\x1b[0m";
        line += '\n';
        out << line;
        written += line.size();
    }
    if (!out.flush()) fail("could not write " + path.string());
}

std::vector<std::string> window_env(const quorvane::test::Xvfb& x, const std::string& tag) {
    return {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "SHELL=/bin/bash", tag};
}

void press(const quorvane::test::Xvfb& x, const std::string& keys) {
    if (!quorvane::bench::press_keys(x.display(), keys)) fail("xdotool could not type " + keys);
}

void type(const quorvane::test::Xvfb& x, const std::string& text) {
    if (!quorvane::bench::type_text(x.display(), text)) fail("xdotool could not type " + text);
}

// Starts the window in `home` with `tabs` tabs, each with its shell, past the first start's dialog.
void open_window(const quorvane::test::Xvfb& x, std::optional<quorvane::test::BackgroundProgram>& program,
                 const quorvane::test::TempHome& home, const std::string& tag, std::size_t tabs) {
    quorvane::bench::MapWatch watch(x.display());
    program.emplace(std::vector<std::string>{QUORVANE_BINARY, "--multi", "--cwd", home.home().string()},
                    window_env(x, tag));
    if (!watch.wait_mapped("Quorvane", 60s)) fail("the window was not shown within a minute");
    if (!quorvane::bench::wait_for_named(tag, "bash", 1, 60s)) fail("the first tab's shell did not start");
    // A first start greets the user with a dialog over the tab, which Escape closes.
    press(x, "Escape");
    for (std::size_t t = 1; t < tabs; ++t) {
        press(x, "ctrl+shift+t");
        std::this_thread::sleep_for(300ms);
    }
    if (!quorvane::bench::wait_for_named(tag, "bash", tabs, 30s)) fail("not every tab's shell started");
    // Start-up's own work settles first: the measure is of the output alone.
    std::this_thread::sleep_for(5s);
}

struct Peak {
    GroupUsage at;       // the look with the highest PSS
    GroupUsage after;    // once calm
    double seconds = 0;  // from the command to calm
};

// Looks every 250 ms until the processes have been calm for a few seconds.
Peak watch_until_calm(const std::string& tag) {
    Peak peak;
    const auto started = Clock::now();
    auto usage = group_usage(tag, workload);
    peak.at = usage;
    std::vector<double> cpu = {usage.cpu_seconds};
    const std::size_t looks_a_second = std::chrono::milliseconds(1s) / look;
    int calm = 0;
    for (auto end = started + output_limit; calm < calm_seconds * static_cast<int>(looks_a_second);) {
        if (Clock::now() > end) fail("the window was still busy four minutes after its output began");
        std::this_thread::sleep_for(look);
        usage = group_usage(tag, workload);
        if (usage.pss_bytes > peak.at.pss_bytes) peak.at = usage;
        cpu.push_back(usage.cpu_seconds);
        if (cpu.size() <= looks_a_second) continue;
        const double last_second = cpu.back() - cpu[cpu.size() - 1 - looks_a_second];
        calm = last_second < calm_cores ? calm + 1 : 0;
    }
    peak.after = usage;
    peak.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return peak;
}

struct OneTab {
    double before_mib = 0, peak_mib = 0, after_mib = 0;
};

OneTab one_tab_output(const quorvane::test::Xvfb& x) {
    quorvane::test::TempHome home;
    const fs::path file = home.home() / "output.txt";
    write_output_file(file, one_tab_bytes);
    const std::string tag = quorvane::bench::new_group_tag();
    quorvane::bench::GroupEnd group_end(tag);
    std::optional<quorvane::test::BackgroundProgram> program;
    open_window(x, program, home, tag, 1);
    const auto before = group_usage(tag, workload);
    std::printf("1 tab, before its output, by process: %s\n", by_process(before).c_str());
    type(x, "cat " + file.string() + "\n");
    const Peak peak = watch_until_calm(tag);
    std::printf("1 tab printing 200 MiB, at the peak, by process: %s\n", by_process(peak.at).c_str());
    std::printf("1 tab, once calm after %.1f s, by process: %s\n", peak.seconds, by_process(peak.after).c_str());
    std::printf("load average: %s\n", quorvane::bench::load_average().c_str());
    std::fflush(stdout);
    (void)program->stop();
    return {mib_of(before.pss_bytes), mib_of(peak.at.pss_bytes), mib_of(peak.after.pss_bytes)};
}

// The window holds its local shells in the daemon once the setting says so.
void turn_daemon_on() {
    using quorvane::test::request;
    const auto lines = quorvane::test::stdio_exchange({request(1, "save_settings", {{"settings", {{"useDaemon", true}}}})});
    const auto answer = quorvane::test::answer_for(lines, 1);
    if (!answer.contains("ok")) fail("the setting to keep shells in the daemon was not saved: " + answer.dump());
}

bool wait_for_socket(const fs::path& socket, std::chrono::seconds guard) {
    for (auto end = Clock::now() + guard; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        if (fs::exists(socket)) return true;
    }
    return false;
}

double daemon_panes_output(const quorvane::test::Xvfb& x) {
    // Sets QUORVANE_RUNTIME_DIR for every program started below, the daemon among them.
    quorvane::test::TempHome home;
    const fs::path file = home.home() / "output.txt";
    write_output_file(file, daemon_pane_bytes);
    const std::string tag = quorvane::bench::new_group_tag();
    quorvane::bench::GroupEnd group_end(tag);
    quorvane::test::BackgroundProgram daemon({quorvane::test::build::quorvane_daemon()}, {tag});
    if (!wait_for_socket(quorvane::proto::daemon_socket_path(), 20s)) fail("the daemon did not open its socket");
    turn_daemon_on();
    std::optional<quorvane::test::BackgroundProgram> program;
    open_window(x, program, home, tag, daemon_panes);
    std::printf("%zu daemon-held tabs, before their output, by process: %s\n", daemon_panes,
                by_process(group_usage(tag, workload)).c_str());
    for (std::size_t t = 0; t < daemon_panes; ++t) {
        press(x, "ctrl+Next");
        type(x, "cat " + file.string() + "\n");
    }
    const Peak peak = watch_until_calm(tag);
    std::printf("%zu daemon-held tabs printing 50 MB each, at the peak, by process: %s\n", daemon_panes,
                by_process(peak.at).c_str());
    std::printf("%zu daemon-held tabs, once calm after %.1f s, by process: %s\n", daemon_panes, peak.seconds,
                by_process(peak.after).c_str());
    std::printf("load average: %s\n", quorvane::bench::load_average().c_str());
    std::fflush(stdout);
    (void)program->stop();
    (void)daemon.stop();
    return mib_of(peak.at.pss_bytes);
}

struct Line {
    std::string what;
    double measured;
    double target;
};

}  // namespace

int run() {
    quorvane::test::Xvfb x;
    const OneTab one = one_tab_output(x);
    const double daemon_peak = daemon_panes_output(x);
    const Line lines[] = {
        {"peak PSS while 1 tab prints 200 MiB", one.peak_mib, one_tab_peak_target_mib},
        {"PSS left over once it is calm (after less before)", one.after_mib - one.before_mib,
         one_tab_left_over_target_mib},
        {"peak PSS while 5 daemon-held tabs print 50 MB each", daemon_peak, daemon_panes_peak_target_mib},
    };
    quorvane::bench::print_load();
    std::printf("PSS of 1 tab: %.1f MiB before its output, %.1f MiB once calm\n", one.before_mib, one.after_mib);
    double ratio = 1e9;
    for (const auto& line : lines) {
        std::printf("%s: %.2f MiB (target %.2f)\n", line.what.c_str(), line.measured, line.target);
        ratio = std::min(ratio, line.target / std::max(line.measured, 1e-9));
    }
    std::printf("ratio: %.2f\n", ratio);
    return 0;
}

int main() { return quorvane::bench::main_of("window_output_memory", run); }
