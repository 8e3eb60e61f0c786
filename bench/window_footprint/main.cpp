// What the real window costs on a private X server, as it ships: the time from launch to a shown
// window (the median of five launches of a returning user's, and a first start's beside it)
// against a bare web view's in the same minutes, the memory
// of all its processes with one tab and with ten, their CPU while idle with one tab and with ten,
// and their memory during and after rounds in which each of the ten tabs prints 100,000 lines: ten
// times its scrollback, so from the second round on it should stay flat, measured once drawn and
// again once the tabs left in the background have packed their buffers. Memory is judged by PSS
// (each shared page split among the processes that map it, as smaps_rollup counts it): summed
// resident sizes count the engine's libraries once per process. Prints each figure with its target,
// the resident sizes beside, and `ratio:` for the one furthest from its target (target ÷ measured;
// 1.00 or more meets them all).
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
using quorvane::bench::by_process;
using quorvane::bench::group_usage;

constexpr int launches = 5;
constexpr int tabs = 10;
constexpr double mib = 1024.0 * 1024.0;
// How much later than the bare web view the window may be shown.
constexpr double shown_over_engine_target_s = 0.15;
constexpr double one_tab_target_mib = 240;
constexpr double ten_tabs_target_mib = 280;
constexpr double full_scrollbacks_target_mib = 400;
constexpr double one_tab_idle_target_percent = 0.5;
constexpr double ten_tabs_idle_target_percent = 0.5;
// The page has work that comes round every 30 s (it asks for the usage report and saves what a
// pane printed since): an idle figure is a share over whole rounds of it, not over a part of one
// that holds a whole round.
constexpr auto idle_window = 30s;
// A terminal's cursor blinks for the desktop's blink timeout after the last key (10 s, as GTK's
// fields and VTE terminals do), and its frames are work the user asked for: an idle window is
// measured once it rests.
constexpr auto blinking_after_last_key = 12s;
constexpr int output_rounds = 3;
constexpr const char* round_command = "seq 100000\n";
// A round is over once the processes together spend less than this share of a core for a few
// looks in a row: above the idle figure, far below a page drawing output.
constexpr double calm_cores = 0.2;
constexpr int calm_looks = 3;
constexpr auto calm_look = 1s;
constexpr auto round_limit = 120s;
// A tab left in the background packs its buffer 30 s after its last output; what the rounds leave
// is measured once the nine hidden tabs have.
constexpr auto hidden_tabs_packed = 35s;
// The shells are the workload, not the terminal.
const std::set<std::string> shells = {"bash", "sh", "dash"};

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<std::string> window_env(const quorvane::test::Xvfb& x, const std::string& tag) {
    return {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "SHELL=/bin/bash", tag};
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
    return std::chrono::duration<double>(mapped->at - started).count();
}

void press(const quorvane::test::Xvfb& x, const std::string& keys) {
    if (!quorvane::bench::press_keys(x.display(), keys)) fail("xdotool could not type " + keys);
}

double mib_of(std::size_t bytes) { return static_cast<double>(bytes) / mib; }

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

// Waits until the processes are calm; answers the highest PSS seen meanwhile, in MiB.
double wait_until_calm(const std::string& tag) {
    int calm = 0;
    auto usage = group_usage(tag, shells);
    double before = usage.cpu_seconds, peak = mib_of(usage.pss_bytes);
    for (auto end = Clock::now() + round_limit; calm < calm_looks;) {
        if (Clock::now() > end) fail("the window was still busy two minutes after a round of output");
        std::this_thread::sleep_for(calm_look);
        usage = group_usage(tag, shells);
        peak = std::max(peak, mib_of(usage.pss_bytes));
        calm = usage.cpu_seconds - before < calm_cores * std::chrono::duration<double>(calm_look).count() ? calm + 1 : 0;
        before = usage.cpu_seconds;
    }
    return peak;
}

struct OutputRounds {
    std::vector<double> calm_mib;   // PSS once each round's output is drawn
    std::vector<double> after_mib;  // PSS once the hidden tabs have packed their buffers
    double peak_mib = 0;            // PSS at its highest during them
};

// The focus moves to the next tab before each command.
OutputRounds output_rounds_mib(const quorvane::test::Xvfb& x, const std::string& tag) {
    OutputRounds rounds;
    for (int r = 0; r < output_rounds; ++r) {
        for (int t = 0; t < tabs; ++t) {
            press(x, "ctrl+Next");
            type(x, round_command);
        }
        rounds.peak_mib = std::max(rounds.peak_mib, wait_until_calm(tag));
        rounds.calm_mib.push_back(mib_of(group_usage(tag, shells).pss_bytes));
        std::this_thread::sleep_for(hidden_tabs_packed);
        rounds.peak_mib = std::max(rounds.peak_mib, wait_until_calm(tag));
        const auto usage = group_usage(tag, shells);
        rounds.after_mib.push_back(mib_of(usage.pss_bytes));
        std::printf("after round %d of output, by process: %s\n", r + 1, by_process(usage).c_str());
        std::fflush(stdout);
    }
    return rounds;
}

// The share of a core the processes spent over `span`, with where it went.
double idle_percent(const std::string& tag, std::chrono::seconds span, const char* what) {
    const auto before = group_usage(tag, shells);
    std::this_thread::sleep_for(span);
    const auto after = group_usage(tag, shells);
    const double seconds = std::chrono::duration<double>(span).count();
    std::printf("idle CPU, %s, by process (%% of a core): %s\n", what, cpu_by_process(before, after, seconds).c_str());
    std::fflush(stdout);
    return 100.0 * (after.cpu_seconds - before.cpu_seconds) / seconds;
}

// What the web engine needs by itself on this display: a bare web view with an empty page, the
// median of five launches to shown and the memory of its processes after the first. The window's
// launch is judged against it; the memory tells what part of the window's figures the engine sets.
// Its launches alternate with the window's, so that both see the same minutes of load.
struct EngineFloor {
    double median_shown_s = 0;
    std::string by_process;
};

struct Line {
    std::string what;
    double measured;
    double target;
    const char* unit;
};

// A first start in `home` with one tab, once its shell runs and the greeting dialog over the tab
// is closed; answers when the window was shown.
double start_first(const quorvane::test::Xvfb& x, std::optional<quorvane::test::BackgroundProgram>& program,
                   const std::string& tag, const quorvane::test::TempHome& home) {
    const double shown_s =
        launch_to_shown(x, program, tag, {QUORVANE_BINARY, "--multi", "--cwd", home.home().string()}, "Quorvane");
    if (!quorvane::bench::wait_for_named(tag, "bash", 1, 60s)) fail("the first start's shell did not start");
    press(x, "Escape");
    return shown_s;
}

// A returning user's home: one start in it, its greeting dialog closed.
void start_once(const quorvane::test::Xvfb& x, const quorvane::test::TempHome& home) {
    const std::string tag = quorvane::bench::new_group_tag();
    quorvane::bench::GroupEnd group_end(tag);
    std::optional<quorvane::test::BackgroundProgram> program;
    (void)start_first(x, program, tag, home);
    // The page keeps what the start decided a moment later.
    std::this_thread::sleep_for(3s);
    (void)program->stop();
}

struct FirstStart {
    double shown_s = 0;
    double one_tab_mib = 0, ten_tabs_mib = 0, one_tab_idle = 0, ten_tabs_idle = 0;
    std::size_t shells_open = 0;
    OutputRounds rounds;
};

// A first start in a home of its own, and the memory and idle measures in that window.
FirstStart measure_first_start(const quorvane::test::Xvfb& x) {
    FirstStart first;
    quorvane::test::TempHome home;
    const std::string tag = quorvane::bench::new_group_tag();
    quorvane::bench::GroupEnd group_end(tag);
    std::optional<quorvane::test::BackgroundProgram> program;
    first.shown_s = start_first(x, program, tag, home);
    const auto last_key = Clock::now();
    std::printf("first start: shown after %.2f s; load %s\n", first.shown_s, quorvane::bench::load_average().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(5s);
    const auto one_tab = group_usage(tag, shells);
    first.one_tab_mib = mib_of(one_tab.pss_bytes);
    std::printf("1 tab, by process: %s\n", by_process(one_tab).c_str());
    std::this_thread::sleep_until(last_key + blinking_after_last_key);
    first.one_tab_idle = idle_percent(tag, idle_window, "1 tab");
    for (int t = 1; t < tabs; ++t) {
        press(x, "ctrl+shift+t");
        std::this_thread::sleep_for(300ms);
    }
    if (!quorvane::bench::wait_for_named(tag, "bash", tabs, 30s)) fail("fewer than ten tabs opened");
    first.shells_open = quorvane::bench::count_named(tag, "bash");
    std::this_thread::sleep_for(blinking_after_last_key);
    const auto ten_tabs = group_usage(tag, shells);
    first.ten_tabs_mib = mib_of(ten_tabs.pss_bytes);
    std::printf("10 tabs, by process: %s\n", by_process(ten_tabs).c_str());
    std::fflush(stdout);
    first.ten_tabs_idle = idle_percent(tag, idle_window, "10 tabs");
    first.rounds = output_rounds_mib(x, tag);
    (void)program->stop();
    return first;
}

}  // namespace

int run() {
    quorvane::test::Xvfb x;
    // The launches timed are a returning user's, each with one tab in the folder it is started in (a
    // first start greets the user with a dialog over the tab, which Escape closes). The home stays
    // the environment's for them; the first start has its own.
    quorvane::test::TempHome returning_home;
    start_once(x, returning_home);
    const FirstStart first = measure_first_start(x);
    std::vector<double> shown;
    EngineFloor floor;
    std::vector<double> floor_shown;
    for (int i = 0; i < launches; ++i) {
        {
            const std::string tag = quorvane::bench::new_group_tag();
            quorvane::bench::GroupEnd group_end(tag);
            std::optional<quorvane::test::BackgroundProgram> program;
            shown.push_back(launch_to_shown(x, program, tag,
                                            {QUORVANE_BINARY, "--multi", "--cwd", returning_home.home().string()},
                                            "Quorvane"));
            std::printf("launch %d: shown after %.2f s; load %s\n", i + 1, shown.back(),
                        quorvane::bench::load_average().c_str());
            std::fflush(stdout);
            if (!quorvane::bench::wait_for_named(tag, "bash", 1, 60s)) fail("the tab's shell did not start");
            (void)program->stop();
        }
        {
            const std::string floor_tag = quorvane::bench::new_group_tag();
            quorvane::bench::GroupEnd floor_end(floor_tag);
            std::optional<quorvane::test::BackgroundProgram> program;
            floor_shown.push_back(launch_to_shown(x, program, floor_tag, {BARE_WEB_VIEW}, "Bare web view"));
            if (i == 0) {
                std::this_thread::sleep_for(5s);
                floor.by_process = by_process(group_usage(floor_tag, {}));
            }
            (void)program->stop();
        }
    }
    floor.median_shown_s = quorvane::bench::median(floor_shown);
    const double median_shown = quorvane::bench::median(shown);
    const Line lines[] = {
        {"launch to shown window, a returning user's (median of 5)", median_shown,
         floor.median_shown_s + shown_over_engine_target_s, "s"},
        {"PSS of all processes, 1 tab", first.one_tab_mib, one_tab_target_mib, "MiB"},
        {"idle CPU over 30 s once the cursor rests, 1 tab", first.one_tab_idle, one_tab_idle_target_percent, "% of a core"},
        {"PSS of all processes, 10 tabs", first.ten_tabs_mib, ten_tabs_target_mib, "MiB"},
        {"idle CPU over 30 s once the cursor rests, 10 tabs", first.ten_tabs_idle, ten_tabs_idle_target_percent, "% of a core"},
        {"peak PSS during rounds of 100k lines in each of the 10 tabs", first.rounds.peak_mib, full_scrollbacks_target_mib,
         "MiB"},
        {"PSS after the last round, the hidden tabs packed", first.rounds.after_mib.back(), full_scrollbacks_target_mib,
         "MiB"},
    };
    quorvane::bench::print_load();
    std::printf("shells open for the 10-tab measures: %zu\n", first.shells_open);
    std::printf("first start, with its greeting dialog: shown after %.2f s\n", first.shown_s);
    std::printf("the engine alone, an empty page in a bare web view: shown after %.2f s (median of 5); %s\n",
                floor.median_shown_s, floor.by_process.c_str());
    std::printf("PSS once each round of 100k lines in each of the 10 tabs is drawn:");
    for (double round : first.rounds.calm_mib) std::printf(" %.2f MiB", round);
    std::printf("\nPSS once the hidden tabs have packed their buffers after each round:");
    for (double round : first.rounds.after_mib) std::printf(" %.2f MiB", round);
    // The scrollbacks are full from the second round on: what grows after it should not.
    if (first.rounds.after_mib.size() > 2) {
        std::printf(" (%+.2f MiB after the second round)", first.rounds.after_mib.back() - first.rounds.after_mib[1]);
    }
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
