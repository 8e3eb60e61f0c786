// The real window's output rate against a VTE terminal on the same private X server. Each run
// starts the terminal afresh with a shell script that waits for the word, cats a 20 MiB build log
// into the visible pane, and asks the terminal for its cursor position: the answer comes only once
// the terminal has taken everything before it, so the time is the terminal's, not cat's. Runs
// alternate between us and `sakura -e`; prints the median time and the median CPU of the terminal's
// own processes for each, and `ratio:` (sakura's time ÷ ours).
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::bench::group_usage;
using Clock = std::chrono::steady_clock;

constexpr std::size_t file_bytes = 20u * 1024 * 1024;
constexpr int runs = 5;
// The workload, not the terminal.
const std::set<std::string> workload = {"bash", "cat", "sleep", "stty", "date", "mv"};

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

void write_log(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (unsigned n = 0; written < file_bytes; ++n) {
        const std::string line = "[" + std::to_string(n) + "] compiling src/module_" + std::to_string(n % 977) +
                                 ".cpp -O2 -Wall -Wextra ........................................................\n";
        out << line;
        written += line.size();
    }
}

// Says it has started in `ready`, waits for `go`, cats, asks for the cursor position and writes
// "start end" (seconds) to `result`.
void write_script(const fs::path& script, const fs::path& log, const fs::path& name) {
    const fs::path ready = name.string() + ".ready", go = name.string() + ".go", result = name.string() + ".result";
    std::ofstream out(script);
    out << "#!/bin/bash\n"
        << "touch '" << ready.string() << "'\n"
        << "until [ -e '" << go.string() << "' ]; do sleep 0.05; done\n"
        << "stty -echo -icanon min 1\n"
        << "start=$(date +%s.%N)\n"
        << "cat '" << log.string() << "'\n"
        << "printf '\\033[6n'\n"
        << "IFS= read -r -d R reply\n"
        << "end=$(date +%s.%N)\n"
        << "echo \"$start $end\" > '" << result.string() << ".part' && mv '" << result.string() << ".part' '"
        << result.string() << "'\n"
        << "exec sleep 600\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
}

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
};

bool wait_for_file(const fs::path& path, std::chrono::seconds guard) {
    for (auto end = Clock::now() + guard; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        if (fs::exists(path)) return true;
    }
    return false;
}

// One run of a terminal, `argv` with `env`, whose window title ends with `title`; `open_tab` is the
// shortcut that opens its first tab, when it starts without one.
Run run_once(const quorvane::test::Xvfb& x, const fs::path& folder, std::vector<std::string> argv,
             std::vector<std::string> env, const std::string& title, const std::string& open_tab,
             const std::string& name) {
    const fs::path ready = folder / (name + ".ready"), go = folder / (name + ".go"), result = folder / (name + ".result");
    for (const auto& stale : {ready, go, result}) fs::remove(stale);
    const std::string tag = quorvane::bench::new_group_tag();
    env.push_back(tag);
    env.push_back("DISPLAY=" + x.display());
    quorvane::bench::GroupEnd group_end(tag);
    Run run;
    {
        quorvane::bench::MapWatch watch(x.display());
        quorvane::test::BackgroundProgram program(argv, env);
        if (!watch.wait_mapped(title, 60s)) fail(name + ": no window shown");
        // The shortcut may come before the window has the focus: it is typed again until the shell starts.
        for (int tries = 0;; ++tries) {
            if (!open_tab.empty() && !quorvane::bench::press_keys(x.display(), open_tab)) fail(name + ": cannot type");
            if (wait_for_file(ready, open_tab.empty() ? 30s : 5s)) break;
            if (open_tab.empty() || tries == 5) fail(name + ": the shell did not start");
        }
        // Settled: the page has drawn its pane and the shell is waiting.
        std::this_thread::sleep_for(3s);
        const double cpu_before = group_usage(tag, workload).cpu_seconds;
        std::ofstream{go};
        if (!wait_for_file(result, 120s)) fail(name + ": the run did not finish");
        run.cpu_seconds = group_usage(tag, workload).cpu_seconds - cpu_before;
        std::ifstream in(result);
        double start = 0, end = 0;
        in >> start >> end;
        run.seconds = end - start;
        (void)program.stop();
    }
    return run;
}

}  // namespace

int run() {
    quorvane::test::TempHome home;
    quorvane::test::Xvfb x;
    const fs::path folder = home.root() / "bench";
    fs::create_directories(folder);
    const fs::path log = folder / "build.log";
    write_log(log);
    const fs::path ours_script = folder / "ours.sh", peer_script = folder / "peer.sh";
    write_script(ours_script, log, folder / "ours");
    write_script(peer_script, log, folder / "peer");

    // The login shell of a new local tab is $SHELL: here the script.
    const std::vector<std::string> ours_env = {"SHELL=" + ours_script.string(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1",
                                               "WEBKIT_DISABLE_DMABUF_RENDERER=1"};
    const std::vector<std::string> peer_env = {"WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1"};
    std::vector<double> ours_time, ours_cpu, peer_time, peer_cpu;
    for (int i = 0; i < runs; ++i) {
        const Run peer = run_once(x, folder, {"/usr/bin/sakura", "-e", peer_script.string()}, peer_env, "", "", "peer");
        peer_time.push_back(peer.seconds);
        peer_cpu.push_back(peer.cpu_seconds);
        const Run ours = run_once(x, folder, {QUORVANE_BINARY, "--multi"}, ours_env, "Quorvane", "ctrl+t", "ours");
        ours_time.push_back(ours.seconds);
        ours_cpu.push_back(ours.cpu_seconds);
        std::printf("run %d: quorvane %.2f s (%.2f s CPU), sakura %.2f s (%.2f s CPU)\n", i + 1, ours.seconds,
                    ours.cpu_seconds, peer.seconds, peer.cpu_seconds);
        std::fflush(stdout);
    }
    quorvane::bench::print_load();
    const double ours_median = quorvane::bench::median(ours_time), peer_median = quorvane::bench::median(peer_time);
    std::printf("quorvane window, 20 MiB cat: %.2f s, %.2f s CPU (median of %d)\n", ours_median,
                quorvane::bench::median(ours_cpu), runs);
    std::printf("sakura (VTE), 20 MiB cat: %.2f s, %.2f s CPU (median of %d)\n", peer_median,
                quorvane::bench::median(peer_cpu), runs);
    std::printf("ratio: %.2f\n", peer_median / ours_median);
    return 0;
}

int main() { return quorvane::bench::main_of("window_throughput", run); }
