// The real window's output rate against a VTE terminal (sakura) on the same private X server, both
// as they ship and on the same 114×39 grid. Each run starts the terminal afresh with a shell script
// that waits for the word, cats a text into the visible pane and then prints one full-width line
// in a colour nothing else uses: the run ends when that line is on the screen, read back from the
// X server's pixels, so the time is until the last frame is drawn. Four texts: a plain
// single-style build log; mixed text (colour in 16, 256 and true colour on a third of the lines,
// long wrapping lines, UTF-8 and CJK); the same kinds of line with colour on every one of them;
// and colour-dense text, where every line has eight runs of 256-colour foreground on true-colour
// background. Rounds alternate which terminal goes first; prints each run, the median time and
// CPU of each terminal's own processes per text, each against its targets, and `ratio:` for the
// text furthest from its time target (sakura's time ÷ ours, as a share of that text's target: 1.00
// or more meets them all).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/background_program.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "window_common/bench_main.h"
#include "window_common/map_watch.h"
#include "window_common/process_group.h"
#include "window_common/screen_band.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::bench::group_usage;
using Clock = std::chrono::steady_clock;

constexpr std::size_t mib = 1024 * 1024;
constexpr int columns = 114, rows = 39;
// The final line's background: each channel 4 away from the multiples of 8 the mixed text's true
// colours take, and from every colour of the 256-colour palette.
constexpr std::uint32_t final_colour = 0x14ec5c;
constexpr const char* final_sgr = "\\033[48;2;20;236;92m";
// A cell is taller than this; a glyph's smoothed edge never gives so many equal pixels in a column.
constexpr int final_band_rows = 6;
constexpr auto look_every = 10ms;
constexpr auto run_limit = 300s;
// The workload, not the terminal.
const std::set<std::string> workload = {"bash", "cat", "sleep", "stty", "date", "mv", "printf"};

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string plain_line(unsigned n) {
    return "[" + std::to_string(n) + "] compiling src/module_" + std::to_string(n % 977) +
           ".cpp -O2 -Wall -Wextra ........................................................\n";
}

std::string true_colour(unsigned n, const char* layer) {
    // Multiples of 8 only, so that none comes near the final line's colour.
    auto channel = [&](unsigned salt) { return std::to_string(((n * salt) >> 3) % 32 * 8); };
    return std::string("\033[") + layer + ";2;" + channel(37) + ";" + channel(101) + ";" + channel(173) + "m";
}

// What a session of agents and builds prints: of every nine lines, three are coloured (16, 256
// and true colour, several runs each), one is long enough to wrap twice, three hold UTF-8 beyond
// Latin-1 or CJK, two are plain.
std::string mixed_line(unsigned n) {
    const std::string id = std::to_string(n);
    switch (n % 9) {
        case 0:
            return "\033[1;32m✓\033[0m \033[36mtest\033[0m suite_" + id + " \033[33m(" + std::to_string(n % 97) +
                   " ms)\033[0m \033[31;1mwarn:\033[22m unused variable\033[0m \033[2mat src/a_" + id + ".cpp\033[0m\n";
        case 1:
            return "├── src/module_" + id + "/ — résumé naïve façade → ünïcödé ⟶ “quoted” … ░▒▓█ ±×÷ λ→∀∃\n";
        case 2:
            return "构建完成：模块 " + id + " 已编译，警告 " + std::to_string(n % 7) + " 个。テストは成功しました。한국어 출력 확인\n";
        case 3: {
            std::string line;
            for (unsigned r = 0; r < 6; ++r) {
                line += "\033[38;5;" + std::to_string((n + r * 41) % 256) + "m" + (r % 2 ? "token_" : "ident_") + id +
                        " ";
            }
            return line + "\033[48;5;" + std::to_string((n * 7) % 232 + 16) + "m highlighted \033[0m\n";
        }
        case 4:
            return "│ " + id + " │ ✔ passed │ ✘ 0 failed │ ⚠ 3 skipped │ ⏱ 1.2 s │ ● ○ ◆ ◇ ■ □ ▲ △ │\n";
        case 5: {
            std::string line = "[" + id + "] long: ";
            while (line.size() < 290) line += "the quick brown fox jumps over the lazy dog " + id + "; ";
            return line + "\n";
        }
        case 6: {
            std::string line;
            for (unsigned r = 0; r < 5; ++r) {
                line += true_colour(n + r, r == 2 ? "48" : "38") + "segment_" + id + "_" + std::to_string(r) +
                        "\033[0m ";
            }
            return line + "\n";
        }
        case 7:
            return "[" + id + "] compiling src/module_" + std::to_string(n % 977) + ".cpp -O2 -Wall -Wextra\n";
        default:
            return "    at Object.<anonymous> (/home/user/project/src/file_" + id + ".ts:" + std::to_string(n % 500) +
                   ":17)\n";
    }
}

std::string palette(unsigned n, const char* layer) {
    return std::string("\033[") + layer + ";5;" + std::to_string(n % 256) + "m";
}

// The same kinds of line as `mixed_line`, each one in colour: 16-colour words beside CJK,
// 256-colour identifiers, true-colour segments on true-colour ground, a line wrapping twice with a
// colour change every word, a CJK line in 256 colours, a table row in bold and dim.
std::string denser_line(unsigned n) {
    const std::string id = std::to_string(n);
    switch (n % 6) {
        case 0:
            return "\033[1;32m✓\033[0m \033[36m测试\033[0m suite_" + id + " \033[33m(" + std::to_string(n % 97) +
                   " ms)\033[0m \033[31;1m警告:\033[22m 未使用的变量\033[0m \033[35mテスト\033[0m \033[2mat src/a_" + id +
                   ".cpp\033[0m\n";
        case 1: {
            std::string line;
            for (unsigned r = 0; r < 8; ++r) line += palette(n + r * 29, "38") + (r % 2 ? "token_" : "ident_") + id + " ";
            return line + "\033[0m\n";
        }
        case 2: {
            std::string line;
            for (unsigned r = 0; r < 6; ++r) {
                line += true_colour(n + r, "38") + true_colour(n * 3 + r, "48") + "segment_" + id + "_" + std::to_string(r) + " ";
            }
            return line + "\033[0m\n";
        }
        case 3: {
            std::string line = "[" + id + "] long: ";
            for (unsigned r = 0; line.size() < 420; ++r) {
                line += "\033[" + std::to_string(31 + r % 7) + "mthe quick brown fox " + palette(n + r, "38") + "jumps " +
                        true_colour(n + r, "38") + "over the lazy dog " + id + "; ";
            }
            return line + "\033[0m\n";
        }
        case 4:
            return palette(n, "38") + "构建完成：模块 " + id + " 已编译，" + palette(n + 100, "38") + "警告 " +
                   std::to_string(n % 7) + " 个。" + palette(n + 200, "48") + "テストは成功しました。\033[49m" +
                   palette(n + 50, "38") + "한국어 출력 확인\033[0m\n";
        default:
            return "\033[1m│ " + id +
                   " │\033[22;32m ✔ passed \033[0m│\033[31m ✘ 0 failed \033[0m│\033[2;33m ⚠ 3 skipped "
                   "\033[0m│ ⏱ 1.2 s │\033[7m ● ○ ◆ ◇ ■ □ ▲ △ \033[0m│\n";
    }
}

// Every line eight runs, each a 256-colour foreground on a true-colour background.
std::string colour_dense_line(unsigned n) {
    std::string line;
    for (unsigned r = 0; r < 8; ++r) {
        line += palette(n * 8 + r, "38") + true_colour(n * 8 + r, "48") + " run" + std::to_string(r) + "_" +
                std::to_string(n % 1000) + " ";
    }
    return line + "\033[0m\n";
}

// Lines from `line_of` until the file holds `bytes`.
void write_text(const fs::path& path, std::size_t bytes, std::string (*line_of)(unsigned)) {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (unsigned n = 0; written < bytes; ++n) {
        const std::string line = line_of(n);
        out << line;
        written += line.size();
    }
    out << "\033[0m";
}

// The files one run of `name` uses.
struct RunFiles {
    fs::path ready, go, grid, parsed;
    RunFiles(const fs::path& folder, const std::string& name)
        : ready(folder / (name + ".ready")), go(folder / (name + ".go")), grid(folder / (name + ".grid")), parsed(folder / (name + ".parsed")) {}
};

// Says it has started, waits for `go`, notes the grid and the time, cats the log, prints the
// final line over the whole width, then asks for the cursor position and notes when the answer
// came: the terminal has parsed everything by then, which tells drawing apart from parsing.
void write_script(const fs::path& script, const fs::path& log, const RunFiles& files) {
    std::ofstream out(script);
    out << "#!/bin/bash\n"
        << "touch '" << files.ready.string() << "'\n"
        << "until [ -e '" << files.go.string() << "' ]; do sleep 0.05; done\n"
        << "stty size > '" << files.grid.string() << "'\n"
        << "stty -echo -icanon min 1\n"
        << "start=$(date +%s.%N)\n"
        << "cat '" << log.string() << "'\n"
        << "printf '\\033[0m" << final_sgr << "%" << columns << "s\\033[0m\\n' ''\n"
        << "printf '\\033[6n'\n"
        << "IFS= read -r -d R reply\n"
        << "end=$(date +%s.%N)\n"
        << "echo \"$start $end\" > '" << files.parsed.string() << ".part' && mv '" << files.parsed.string()
        << ".part' '" << files.parsed.string() << "'\n"
        << "exec sleep 600\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
}

struct Run {
    double drawn_s = 0;   // from the start of the cat to the final line on screen
    double parsed_s = 0;  // to the terminal's answer after it
    double cpu_s = 0;     // of the terminal's processes over the same span
};

bool wait_for_file(const fs::path& path, std::chrono::seconds guard) {
    for (auto end = Clock::now() + guard; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        if (fs::exists(path)) return true;
    }
    return false;
}

struct Terminal {
    std::string name;
    std::vector<std::string> argv;  // the script's path, or the folder of a tab to open, is added last
    std::vector<std::string> env;
    std::string title;  // the end of its window's title
    // Runs the script as the login shell of the tab its command line opens in a folder, rather
    // than as the command its command line names.
    bool script_as_shell = false;
};

Run run_once(const quorvane::test::Xvfb& x, const fs::path& folder, const Terminal& terminal, const fs::path& log) {
    const RunFiles files(folder, terminal.name);
    for (const auto& stale : {files.ready, files.go, files.grid, files.parsed}) fs::remove(stale);
    const fs::path script = folder / (terminal.name + ".sh");
    write_script(script, log, files);
    const std::string tag = quorvane::bench::new_group_tag();
    std::vector<std::string> env = terminal.env;
    env.push_back(tag);
    env.push_back("DISPLAY=" + x.display());
    std::vector<std::string> argv = terminal.argv;
    if (terminal.script_as_shell) {
        argv.push_back(folder.string());
        env.push_back("SHELL=" + script.string());  // a new local tab's login shell is $SHELL
    } else {
        argv.push_back(script.string());
    }
    quorvane::bench::GroupEnd group_end(tag);
    Run run;
    {
        quorvane::bench::MapWatch watch(x.display());
        quorvane::bench::ScreenBand screen(x.display());
        quorvane::test::BackgroundProgram program(argv, env);
        const auto mapped = watch.wait_mapped(terminal.title, 60s);
        if (!mapped) fail(terminal.name + ": no window shown");
        if (!wait_for_file(files.ready, 60s)) fail(terminal.name + ": the shell did not start");
        // A first start greets the user with a dialog over the pane, which Escape closes.
        if (terminal.script_as_shell && !quorvane::bench::press_keys(x.display(), "Escape")) {
            fail(terminal.name + ": cannot type");
        }
        // Settled: the pane is drawn and the shell is waiting.
        std::this_thread::sleep_for(3s);
        if (screen.shows(mapped->window, final_colour, final_band_rows)) fail(terminal.name + ": the final colour shows early");
        const double cpu_before = group_usage(tag, workload).cpu_seconds;
        std::ofstream{files.go};
        const auto limit = Clock::now() + run_limit;
        while (!screen.shows(mapped->window, final_colour, final_band_rows)) {
            if (Clock::now() > limit) {
                const bool parsed = fs::exists(files.parsed);
                fail(terminal.name + ": the final line was not drawn within " + std::to_string(run_limit.count()) +
                     " s" + (parsed ? ", though the terminal had parsed it" : ""));
            }
            std::this_thread::sleep_for(look_every);
        }
        const double drawn_at = wall_seconds();
        run.cpu_s = group_usage(tag, workload).cpu_seconds - cpu_before;
        if (!wait_for_file(files.parsed, 60s)) fail(terminal.name + ": no answer after the final line");
        // Read when the output began: a window may refit its grid once its font has loaded.
        int grid_rows = 0, grid_columns = 0;
        std::ifstream(files.grid) >> grid_rows >> grid_columns;
        if (grid_rows != rows || grid_columns != columns) {
            fail(terminal.name + ": the grid is " + std::to_string(grid_columns) + "×" + std::to_string(grid_rows) +
                 ", not " + std::to_string(columns) + "×" + std::to_string(rows));
        }
        double start = 0, parsed_at = 0;
        std::ifstream(files.parsed) >> start >> parsed_at;
        run.drawn_s = drawn_at - start;
        run.parsed_s = parsed_at - start;
        (void)program.stop();
    }
    return run;
}

struct Series {
    std::vector<double> drawn, parsed, cpu;
    void add(const Run& run) {
        drawn.push_back(run.drawn_s);
        parsed.push_back(run.parsed_s);
        cpu.push_back(run.cpu_s);
    }
};

}  // namespace

int run() {
    quorvane::test::TempHome home;
    quorvane::test::Xvfb x;
    const fs::path folder = home.root() / "bench";
    fs::create_directories(folder);
    struct Workload {
        std::string name;
        std::size_t bytes;
        std::string (*line_of)(unsigned);
        int rounds;
        double time_target;  // sakura's time ÷ ours, at least
        double cpu_target;   // ours ÷ sakura, at most
        Series ours, peer;
        fs::path log() const { return name + ".log"; }
    };
    std::vector<Workload> workloads = {{"plain", 20 * mib, plain_line, 3, 1.2, 1.5, {}, {}},
                                       {"mixed", 20 * mib, mixed_line, 3, 1.0, 2.0, {}, {}},
                                       {"denser-mixed", 20 * mib, denser_line, 5, 1.0, 2.0, {}, {}},
                                       {"colour-dense", 5 * mib, colour_dense_line, 5, 0.7, 5.0, {}, {}}};
    for (const auto& w : workloads) write_text(folder / w.log(), w.bytes, w.line_of);

    // Both as they ship: nothing in their environment but the display and the shell to run. Our
    // window's default size holds a 114×39 grid once its font has loaded; sakura is asked for it.
    const Terminal ours{"quorvane", {QUORVANE_BINARY, "--multi", "--cwd"}, {"WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1"}, "Quorvane", true};
    const Terminal peer{"sakura",
                        {"/usr/bin/sakura", "--columns", std::to_string(columns), "--rows", std::to_string(rows), "-e"},
                        {"WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1"},
                        "",
                        false};
    const int rounds = std::max_element(workloads.begin(), workloads.end(), [](auto& a, auto& b) {
                           return a.rounds < b.rounds;
                       })->rounds;
    for (int round = 0; round < rounds; ++round) {
        for (auto& w : workloads) {
            if (round >= w.rounds) continue;
            // Which goes first alternates, so that a trend in the machine's load falls on both.
            const bool ours_first = round % 2 == 1;
            Run a = run_once(x, folder, ours_first ? ours : peer, folder / w.log());
            Run b = run_once(x, folder, ours_first ? peer : ours, folder / w.log());
            const Run& o = ours_first ? a : b;
            const Run& p = ours_first ? b : a;
            w.ours.add(o);
            w.peer.add(p);
            const std::string load = quorvane::bench::load_average();
            std::printf(
                "round %d, %s: quorvane drawn %.2f s (parsed %.2f s, %.2f s CPU), sakura drawn %.2f s "
                "(parsed %.2f s, %.2f s CPU); load %s\n",
                round + 1, w.name.c_str(), o.drawn_s, o.parsed_s, o.cpu_s, p.drawn_s, p.parsed_s, p.cpu_s,
                load.c_str());
            std::fflush(stdout);
        }
    }
    quorvane::bench::print_load();
    using quorvane::bench::median;
    // Both figures are each text's ratio as a share of its own target.
    double ratio = 1e9, cpu_share = 0;
    for (const auto& w : workloads) {
        const double ours_s = median(w.ours.drawn), peer_s = median(w.peer.drawn);
        const double ours_cpu = median(w.ours.cpu), peer_cpu = median(w.peer.cpu);
        std::printf(
            "%s, %zu MiB to the last frame drawn, %d×%d, median of %d: quorvane %.2f s (parsed %.2f s), "
            "%.2f s CPU; sakura %.2f s (parsed %.2f s), %.2f s CPU; time ratio %.2f (target %.1f or more), "
            "CPU ours ÷ sakura %.2f (target %.1f or less)\n",
            w.name.c_str(), w.bytes / mib, columns, rows, w.rounds, ours_s, median(w.ours.parsed), ours_cpu, peer_s,
            median(w.peer.parsed), peer_cpu, peer_s / ours_s, w.time_target, ours_cpu / std::max(peer_cpu, 1e-9),
            w.cpu_target);
        ratio = std::min(ratio, peer_s / ours_s / w.time_target);
        cpu_share = std::max(cpu_share, ours_cpu / std::max(peer_cpu, 1e-9) / w.cpu_target);
    }
    std::printf("worst CPU ours ÷ sakura as a share of its target: %.2f (1.00 or less meets every target)\n", cpu_share);
    std::printf("ratio: %.2f\n", ratio);
    return 0;
}

int main() { return quorvane::bench::main_of("window_throughput", run); }
