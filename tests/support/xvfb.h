#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// A private X server (Xvfb) on a free display number, stopped with the fixture.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct WindowInfo {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    int x = 0;  // the window's top left corner on the screen
    int y = 0;
};

// The top-level window whose title ends with `title` on `display` (the page puts the active tab's
// title in front of the product's name), if there is one.
bool find_window(const std::string& display, const std::string& title, WindowInfo& info);

// Asks a window to close the way a window manager does (WM_DELETE_WINDOW).
bool ask_window_to_close(const std::string& display, unsigned long window);

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

// The whole screen of `display`.
std::optional<Screenshot> take_screenshot(const std::string& display);
bool save_png(const Screenshot& shot, const std::filesystem::path& png);

// Writes the whole screen of `display` as a PNG file.
bool save_screenshot(const std::string& display, const std::filesystem::path& png);

}  // namespace quorvane::test
