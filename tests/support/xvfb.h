#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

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
};

// The top-level window whose title is `title` on `display`, if there is one.
bool find_window(const std::string& display, const std::string& title, WindowInfo& info);

// Writes the whole screen of `display` as a PNG file.
bool save_screenshot(const std::string& display, const std::filesystem::path& png);

}  // namespace quorvane::test
