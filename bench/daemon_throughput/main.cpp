// Five daemon-held panes against five tmux panes. (a) The real `quorvane-daemon` and
// `quorvane --stdio` holding five daemon shells, each catting a 50 MiB file of printable lines,
// every "ssh-data" acknowledged at once as the page does; (b) a tmux server of its own with five
// panes catting the same file and a client attached in a real pseudo-terminal. Each is timed until
// all five are done, with the CPU of the serving processes (daemon + application; tmux server +
// client). Prints the medians of alternating rounds, the load, and tmux's time ÷ ours.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon_throughput/daemon_panes.h"
#include "daemon_throughput/tmux_panes.h"
#include "inputs/build_log.h"
#include "rounds/rounds.h"

namespace {

namespace fs = std::filesystem;
namespace rig = quorvane::bench::daemon_rig;
using quorvane::bench::load_average;
using quorvane::bench::median;

constexpr int rounds = 3;

void run_rounds(const fs::path& folder) {
    const fs::path input = folder / "input.txt";
    if (!quorvane::bench::write_build_log(input, rig::file_bytes)) rig::fail("cannot write " + input.string());
    const rig::Programs programs{QUORVANE_BINARY, QUORVANE_DAEMON_BINARY};
    std::vector<double> tmux_times, tmux_cpu, our_times, our_cpu;
    for (int round = 0; round < rounds; ++round) {
        const auto tag = std::to_string(round);
        const rig::RunFigures tmux = rig::run_tmux_panes(input, folder / ("tmux-" + tag));
        const rig::RunFigures ours = rig::run_daemon_panes(programs, input, folder / ("quorvane-" + tag));
        tmux_times.push_back(tmux.seconds);
        tmux_cpu.push_back(tmux.cpu_seconds);
        our_times.push_back(ours.seconds);
        our_cpu.push_back(ours.cpu_seconds);
        std::printf("round %d: tmux %.2f s (CPU %.2f s), quorvane daemon %.2f s (CPU %.2f s); load %s\n", round + 1,
                    tmux.seconds, tmux.cpu_seconds, ours.seconds, ours.cpu_seconds, load_average().c_str());
    }
    const double tmux_time = median(tmux_times), our_time = median(our_times);
    const double tmux_cpu_median = median(tmux_cpu), our_cpu_median = median(our_cpu);
    quorvane::bench::print_load();
    std::printf("%d panes, %zu MiB each\n", rig::panes, rig::file_bytes >> 20);
    std::printf("tmux: %.2f s, CPU %.2f s (server + client; median of %d)\n", tmux_time, tmux_cpu_median, rounds);
    std::printf("quorvane daemon: %.2f s, CPU %.2f s (daemon + application; median of %d)\n", our_time,
                our_cpu_median, rounds);
    std::printf("CPU ratio (ours / tmux): %.2f\n", our_cpu_median / tmux_cpu_median);
    std::printf("ratio: %.2f\n", tmux_time / our_time);
}

}  // namespace

int main() {
    char folder_template[] = "/tmp/quorvane-daemon-throughput-XXXXXX";
    if (!::mkdtemp(folder_template)) {
        std::fprintf(stderr, "daemon_throughput: no temporary folder\n");
        return 1;
    }
    const fs::path folder = folder_template;
    int status = 0;
    try {
        run_rounds(folder);
    } catch (const rig::BenchFailure& failure) {
        std::fprintf(stderr, "daemon_throughput: %s\n", failure.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
