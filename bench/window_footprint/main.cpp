// What the real window costs on a private X server: the time from launch to a shown window (the
// worst of five launches), the memory of all its processes with one tab and with ten, their CPU
// over 30 idle seconds with ten tabs, and their memory after rounds in which each of the ten tabs
// prints 100,000 lines: ten times its scrollback, so from the second round on it should stay flat.
// Prints each with its target and `ratio:` for the one furthest from its target (target ÷
// measured; 1.00 or more meets them all), and beside them what the web engine alone needs.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/background_program.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "window_common/bench_main.h"
#include "window_common/map_watch.h"
#include "window_common/process_group.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quorvane::bench::group_usage;

constexpr int launches = 5;
constexpr int tabs = 10;
constexpr double mib = 1024.0 * 1024.0;
constexpr double shown_target_s = 0.8;
constexpr double one_tab_target_mib = 200;
constexpr double ten_tabs_target_mib = 400;
constexpr double idle_cpu_target_percent = 1.0;
constexpr auto idle_window = 30s;
constexpr int output_rounds = 3;
constexpr const char* round_command = "seq 100000\n";
// A round is over once the processes together spend less than this share of a core for a few
// looks in a row: above the idle figure, far below a page drawing output.
constexpr double calm_cores = 0.2;
constexpr int calm_looks = 3;
constexpr auto calm_look = 1s;
constexpr auto round_limit = 120s;
// The shells are the workload, not the terminal.
const std::set<std::string> shells = {"bash", "sh", "dash"};

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<std::string> window_env(const quorvane::test::Xvfb& x, const std::string& tag) {
    return {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "WEBKIT_DISABLE_DMABUF_RENDERER=1",
            "SHELL=/bin/bash", tag};
}

// Seconds from the launch of `argv` until its window titled `title` is mapped; the program keeps
// running in `program`.
double launch_to_shown(const quorvane::test::Xvfb& x, std::optional<quorvane::test::BackgroundProgram>& program,
                       const std::string& tag, std::vector<std::string> argv, const std::string& title) {
    quorvane::bench::MapWatch watch(x.display());
    const auto started = Clock::now();
    program.emplace(std::move(argv), window_env(x, tag));
    auto mapped = watch.wait_mapped(title, 60s);
    if (!mapped) fail(title + ": the window was not shown within a minute");
    return std::chrono::duration<double>(*mapped - started).count();
}

void press(const quorvane::test::Xvfb& x, const std::string& keys) {
    if (!quorvane::bench::press_keys(x.display(), keys)) fail("xdotool could not type " + keys);
}

// "WebKitWebProces 290.1, ..." in MiB: where the memory of a measure sits.
std::string by_process(const quorvane::bench::GroupUsage& usage) {
    std::string text;
    for (const auto& [name, bytes] : usage.rss_by_name) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", text.empty() ? "" : ", ", name.c_str(),
                      static_cast<double>(bytes) / mib);
        text += part;
    }
    return text;
}

// "quorvane 0.40, ..." in % of a core: where the CPU between two looks went.
std::string cpu_by_process(const quorvane::bench::GroupUsage& before, const quorvane::bench::GroupUsage& after,
                           double seconds) {
    std::string text;
    for (const auto& [name, spent] : after.cpu_by_name) {
        const auto was = before.cpu_by_name.find(name);
        const double since = spent - (was == before.cpu_by_name.end() ? 0.0 : was->second);
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.2f", text.empty() ? "" : ", ", name.c_str(), 100.0 * since / seconds);
        text += part;
    }
    return text;
}

void type(const quorvane::test::Xvfb& x, const std::string& text) {
    if (!quorvane::bench::type_text(x.display(), text)) fail("xdotool could not type " + text);
}

void wait_until_calm(const std::string& tag) {
    int calm = 0;
    double before = group_usage(tag, shells).cpu_seconds;
    for (auto end = Clock::now() + round_limit; calm < calm_looks;) {
        if (Clock::now() > end) fail("the window was still busy two minutes after a round of output");
        std::this_thread::sleep_for(calm_look);
        const double now = group_usage(tag, shells).cpu_seconds;
        calm = now - before < calm_cores * std::chrono::duration<double>(calm_look).count() ? calm + 1 : 0;
        before = now;
    }
}

// The memory after each round; the focus moves to the next tab before each command.
std::vector<double> output_rounds_mib(const quorvane::test::Xvfb& x, const std::string& tag) {
    std::vector<double> rounds;
    for (int r = 0; r < output_rounds; ++r) {
        for (int t = 0; t < tabs; ++t) {
            press(x, "ctrl+Next");
            type(x, round_command);
        }
        wait_until_calm(tag);
        const auto usage = group_usage(tag, shells);
        rounds.push_back(static_cast<double>(usage.rss_bytes) / mib);
        std::printf("after round %d of output, by process (MiB): %s\n", r + 1, by_process(usage).c_str());
        std::fflush(stdout);
    }
    return rounds;
}

// What the web engine needs by itself on this display: a bare web view with an empty page, the
// worst of five launches to shown and the memory of its processes after the first. No target:
// it tells what part of the window's figures the engine sets.
struct EngineFloor {
    double worst_shown_s = 0;
    double rss_mib = 0;
    double pss_mib = 0;
    std::string by_process;
};

EngineFloor engine_floor(const quorvane::test::Xvfb& x) {
    EngineFloor floor;
    for (int i = 0; i < launches; ++i) {
        const std::string tag = quorvane::bench::new_group_tag();
        quorvane::bench::GroupEnd group_end(tag);
        std::optional<quorvane::test::BackgroundProgram> program;
        floor.worst_shown_s = std::max(floor.worst_shown_s, launch_to_shown(x, program, tag, {BARE_WEB_VIEW}, "Bare web view"));
        if (i == 0) {
            std::this_thread::sleep_for(5s);
            const auto usage = group_usage(tag, {});
            floor.rss_mib = static_cast<double>(usage.rss_bytes) / mib;
            floor.pss_mib = static_cast<double>(usage.pss_bytes) / mib;
            floor.by_process = by_process(usage);
        }
        (void)program->stop();
    }
    return floor;
}

struct Line {
    std::string what;
    double measured;
    double target;
    const char* unit;
};

}  // namespace

int run() {
    quorvane::test::Xvfb x;
    std::vector<double> shown;
    double one_tab_mib = 0, ten_tabs_mib = 0, idle_percent = 0, one_tab_pss_mib = 0, ten_tabs_pss_mib = 0;
    std::size_t shells_open = 0;
    std::vector<double> rounds_mib;
    for (int i = 0; i < launches; ++i) {
        quorvane::test::TempHome home;
        const std::string tag = quorvane::bench::new_group_tag();
        quorvane::bench::GroupEnd group_end(tag);
        {
            std::optional<quorvane::test::BackgroundProgram> program;
            shown.push_back(launch_to_shown(x, program, tag, {QUORVANE_BINARY, "--multi"}, "Quorvane"));
            std::printf("launch %d: shown after %.2f s\n", i + 1, shown.back());
            std::fflush(stdout);
            if (i == 0) {
                // A first start greets the user without a tab; the shortcut opens one.
                press(x, "ctrl+t");
                if (!quorvane::bench::wait_for_named(tag, "bash", 1, 30s)) fail("the first tab's shell did not start");
                std::this_thread::sleep_for(5s);
                const auto one_tab = group_usage(tag, shells);
                one_tab_mib = static_cast<double>(one_tab.rss_bytes) / mib;
                one_tab_pss_mib = static_cast<double>(one_tab.pss_bytes) / mib;
                std::printf("1 tab, by process (MiB): %s\n", by_process(one_tab).c_str());
                for (int t = 1; t < tabs; ++t) {
                    press(x, "ctrl+shift+t");
                    std::this_thread::sleep_for(300ms);
                }
                if (!quorvane::bench::wait_for_named(tag, "bash", tabs, 30s)) fail("fewer than ten tabs opened");
                shells_open = quorvane::bench::count_named(tag, "bash");
                std::this_thread::sleep_for(10s);
                const auto ten_tabs = group_usage(tag, shells);
                ten_tabs_mib = static_cast<double>(ten_tabs.rss_bytes) / mib;
                ten_tabs_pss_mib = static_cast<double>(ten_tabs.pss_bytes) / mib;
                std::printf("10 tabs, by process (MiB): %s\n", by_process(ten_tabs).c_str());
                std::fflush(stdout);
                const auto before = group_usage(tag, shells);
                std::this_thread::sleep_for(idle_window);
                const auto after = group_usage(tag, shells);
                const double seconds = std::chrono::duration<double>(idle_window).count();
                idle_percent = 100.0 * (after.cpu_seconds - before.cpu_seconds) / seconds;
                std::printf("idle CPU, 10 tabs, by process (%% of a core): %s\n",
                            cpu_by_process(before, after, seconds).c_str());
                std::fflush(stdout);
                rounds_mib = output_rounds_mib(x, tag);
            }
            (void)program->stop();
        }
    }
    const EngineFloor floor = engine_floor(x);
    const double worst_shown = *std::max_element(shown.begin(), shown.end());
    const Line lines[] = {
        {"launch to shown window (worst of 5)", worst_shown, shown_target_s, "s"},
        {"memory of all processes, 1 tab", one_tab_mib, one_tab_target_mib, "MiB"},
        {"memory of all processes, 10 tabs", ten_tabs_mib, ten_tabs_target_mib, "MiB"},
        {"idle CPU over 30 s, 10 tabs", idle_percent, idle_cpu_target_percent, "% of a core"},
        {"memory of all processes, 10 tabs after 100k lines each", rounds_mib.back(), ten_tabs_target_mib, "MiB"},
    };
    quorvane::bench::print_load();
    std::printf("shells open for the 10-tab measures: %zu\n", shells_open);
    // Summed resident sizes count the libraries the window's processes share once per process.
    std::printf("proportional memory (shared pages counted once): 1 tab %.2f MiB, 10 tabs %.2f MiB\n", one_tab_pss_mib,
                ten_tabs_pss_mib);
    std::printf("the engine alone, an empty page in a bare web view: shown after %.2f s (worst of 5), memory %.2f MiB "
                "(proportional %.2f MiB; by process: %s)\n",
                floor.worst_shown_s, floor.rss_mib, floor.pss_mib, floor.by_process.c_str());
    std::printf("memory after each round of 100k lines in each of the 10 tabs:");
    for (double round : rounds_mib) std::printf(" %.2f MiB", round);
    // The scrollbacks are full from the second round on: what grows after it should not.
    if (rounds_mib.size() > 2) std::printf(" (%+.2f MiB after the second round)", rounds_mib.back() - rounds_mib[1]);
    std::printf("\n");
    double ratio = 1e9;
    for (const auto& line : lines) {
        std::printf("%s: %.2f %s (target %.2f)\n", line.what.c_str(), line.measured, line.unit, line.target);
        ratio = std::min(ratio, line.target / std::max(line.measured, 1e-9));
    }
    std::printf("ratio: %.2f\n", ratio);
    return 0;
}

int main() { return quorvane::bench::main_of("window_footprint", run); }
