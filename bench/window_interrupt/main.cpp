// How soon the real window shows the prompt after Ctrl+C stops a flood of output. A shell in the
// window's first tab runs `yes` into the visible pane; once the flood has run a while, Ctrl+C is
// typed through the X test extension, and the shell's next prompt asks the terminal for its cursor
// position: the answer comes only once the page has taken everything before it, prompt included,
// and the shell then notes the time. Prints each round, the median and `ratio:` (target ÷ median).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;
constexpr double target_s = 0.3;
// Long enough for the page to fall behind the flood, as it does in use.
constexpr auto flood_time = 3s;

// Thrown, so that every program started so far is stopped on the way out.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The wall clock as the shell's `date +%s.%N` reads it.
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool wait_for_file(const fs::path& path, std::chrono::seconds guard) {
    for (auto end = Clock::now() + guard; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
        if (fs::exists(path)) return true;
    }
    return false;
}

// Says it is ready, and at every prompt asks the terminal where its cursor is and writes the time
// of the answer to `prompt`.
void write_bashrc(const fs::path& rc, const fs::path& folder) {
    const std::string ready = (folder / "ready").string(), prompt = (folder / "prompt").string();
    std::ofstream out(rc);
    out << "PS1='$ '\n"
        << "touch '" << ready << "'\n"
        << "__bench_prompt() {\n"
        << "  stty -echo -icanon min 1\n"
        << "  printf '\\033[6n'\n"
        << "  IFS= read -r -d R _\n"
        << "  stty icanon echo\n"
        << "  date +%s.%N > '" << prompt << ".part' && mv '" << prompt << ".part' '" << prompt << "'\n"
        << "}\n"
        << "PROMPT_COMMAND=__bench_prompt\n";
}

// Ctrl+C through XTest on one connection kept open, so the time taken before it is the key's own.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) fail("cannot open display " + display);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) fail("the X server has no XTEST");
    }
    ~Keyboard() { XCloseDisplay(display_); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The wall-clock time just before the key went down.
    double ctrl_c() {
        const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L), c = XKeysymToKeycode(display_, XK_c);
        XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
        XSync(display_, False);
        const double at = wall_seconds();
        XTestFakeKeyEvent(display_, c, True, CurrentTime);
        XTestFakeKeyEvent(display_, c, False, CurrentTime);
        XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
        XSync(display_, False);
        return at;
    }

private:
    Display* display_ = nullptr;
};

double read_time(const fs::path& path) {
    std::ifstream in(path);
    double t = 0;
    if (!(in >> t)) fail("no time in " + path.string());
    return t;
}

void press(const quorvane::test::Xvfb& x, const std::string& keys) {
    if (!quorvane::bench::press_keys(x.display(), keys)) fail("xdotool could not type " + keys);
}

// Gone, or a zombie its shell has not reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

}  // namespace

int run() {
    quorvane::test::TempHome home;
    quorvane::test::Xvfb x;
    const fs::path folder = home.root() / "bench";
    fs::create_directories(folder);
    fs::create_directories(home.home());
    write_bashrc(home.home() / ".bashrc", folder);
    const fs::path ready = folder / "ready", prompt = folder / "prompt";
    const std::string tag = quorvane::bench::new_group_tag();
    quorvane::bench::GroupEnd group_end(tag);
    std::vector<double> latencies;
    {
        quorvane::bench::MapWatch watch(x.display());
        quorvane::test::BackgroundProgram program(
            {QUORVANE_BINARY, "--multi", "--cwd", home.home().string()},
            {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "SHELL=/bin/bash", tag});
        if (!watch.wait_mapped("Quorvane", 60s)) fail("the window was not shown within a minute");
        if (!wait_for_file(ready, 60s)) fail("the first tab's shell did not start");
        // A first start greets the user with a dialog over the pane, which Escape closes.
        press(x, "Escape");
        std::this_thread::sleep_for(3s);
        Keyboard keyboard(x.display());
        for (int i = 0; i < rounds; ++i) {
            press(x, "y");
            press(x, "e");
            press(x, "s");
            press(x, "Return");
            if (!quorvane::bench::wait_for_named(tag, "yes", 1, 10s)) fail("yes did not start");
            const auto yes = quorvane::bench::named_processes(tag, "yes");
            if (yes.empty()) fail("yes is not running");
            std::this_thread::sleep_for(flood_time);
            fs::remove(prompt);
            const double typed = keyboard.ctrl_c();
            // How long the key took to reach the shell, apart from the output still to be drawn.
            while (!ended(yes.front())) std::this_thread::sleep_for(1ms);
            const double stopped = wall_seconds();
            if (!wait_for_file(prompt, 60s)) fail("no prompt within a minute of Ctrl+C");
            latencies.push_back(read_time(prompt) - typed);
            std::printf("round %d: prompt shown %.3f s after Ctrl+C (yes ended after %.3f s)\n", i + 1,
                        latencies.back(), stopped - typed);
            std::fflush(stdout);
            std::this_thread::sleep_for(2s);
        }
        (void)program.stop();
    }
    quorvane::bench::print_load();
    const double median = quorvane::bench::median(latencies);
    std::printf("Ctrl+C during yes to prompt shown: %.3f s (median of %d; target %.2f s)\n", median, rounds, target_s);
    std::printf("ratio: %.2f\n", target_s / median);
    return 0;
}

int main() { return quorvane::bench::main_of("window_interrupt", run); }
