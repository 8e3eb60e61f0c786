/*
 * Runs a private X server as a child process and works on its windows and screen through Xlib.
 * Each helper opens its own connection from the display string and closes it before returning, so
 * they share no state and can be called in any order while the server lives. Screenshots pass
 * through a plain RGB buffer, which is then written out with libpng.
 */
#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/required_program.h"

namespace quorvane::test {

// Returns only after the server has reported its display number through a pipe, so clients can
// connect at once.
Xvfb::Xvfb() {
    require_program("Xvfb");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC)) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::dup2(fds[1], 3);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Without -noreset the server starts over each time its last client leaves, and a client
        // connecting just then (the next window of a test, a watcher) is turned away.
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
                 nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so a child that exits early gives end of file here
    // instead of a hang. The 20 seconds apply to each byte, not to the whole wait. The bytes "99"
    // and a line end give the display ":99".
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Xvfb writes the display number it took, then a line end, once it accepts clients.
    while (::poll(&p, 1, 20'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // Empty after a timeout, or when the program could not be run and the child left with 127.
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

namespace {

// _NET_WM_NAME in UTF-8 when set (GTK's titles beyond Latin-1 live only there), else WM_NAME.
std::optional<std::string> title_of(Display* d, Window w) {
    // A missing property is still Success but leaves data null, hence both checks. The length
    // limit counts 32-bit units, so 1024 reads at most 4096 bytes of title.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, XInternAtom(d, "UTF8_STRING", False),
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (format == 8) return title;
    }
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name) return std::nullopt;
    std::string title(name);
    XFree(name);
    return title;
}

// A window can be destroyed between listing it and reading its title: its X error only means it
// is gone, while Xlib's default handler would end the test program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Walks the whole window tree depth first, parents before children, because a window manager may
// have put the window inside a frame. The first match is kept, and `info` stays untouched when
// there is none.
bool find_window(const std::string& display, const std::string& title, WindowInfo& info) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    bool found = false;
    std::function<void(Window)> walk = [&](Window w) {
        if (auto name = title_of(d, w); name && name->ends_with(title) && !found) {
            XWindowAttributes a{};
            // Windows at most 10 pixels wide are passed over even when their title matches.
            if (XGetWindowAttributes(d, w, &a) && a.width > 10) {
                int x = 0, y = 0;
                Window child = 0;
                // The attributes give a position relative to the parent, so the window's own
                // corner (0, 0) is translated to root coordinates instead.
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                info = {w, a.width, a.height, a.map_state == IsViewable, x, y};
                found = true;
            }
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) walk(children[i]);
            if (children) XFree(children);
        }
    };
    // The handler is shared by all of the process's Xlib connections, so it is replaced just for
    // the walk.
    const auto previous = XSetErrorHandler(ignore_x_error);
    walk(DefaultRootWindow(d));
    // Waits until the server has handled every request, so late errors still reach the ignoring
    // handler before the old one returns.
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return found;
}

bool ask_window_to_close(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window. The result tells
    // only that the event could be encoded, not that the window will close.
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);
    return sent;
}

std::optional<Screenshot> take_screenshot(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return std::nullopt;
    Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(d);
        return std::nullopt;
    }
    Screenshot shot{a.width, a.height, std::vector<std::uint8_t>(std::size_t(a.width) * std::size_t(a.height) * 3)};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // Three bytes per pixel with no padding between rows: at width 1600, x 2 and y 1 start
            // at (1600 + 2) * 3 = 4806. A pixel of 0x112233 is stored as 11, 22, 33.
            std::uint8_t* out = &shot.rgb[(std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 3];
            out[0] = std::uint8_t((pixel >> 16) & 0xff);
            out[1] = std::uint8_t((pixel >> 8) & 0xff);
            out[2] = std::uint8_t(pixel & 0xff);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(d);
    return shot;
}

bool save_png(const Screenshot& shot, const std::filesystem::path& png) {
    std::filesystem::create_directories(png.parent_path());
    FILE* file = std::fopen(png.c_str(), "wb");
    if (!file) return false;
    bool ok = false;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop header = png_create_info_struct(writer);
    // libpng reports errors by jumping back here with a nonzero value, which skips the block, so
    // the cleanup below runs and `ok` stays false.
    if (!setjmp(png_jmpbuf(writer))) {
        png_init_io(writer, file);
        png_set_IHDR(writer, header, png_uint_32(shot.width), png_uint_32(shot.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, header);
        for (int y = 0; y < shot.height; ++y) {
            png_write_row(writer, const_cast<png_bytep>(&shot.rgb[std::size_t(y) * std::size_t(shot.width) * 3]));
        }
        png_write_end(writer, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&writer, &header);
    std::fclose(file);
    return ok;
}

bool save_screenshot(const std::string& display, const std::filesystem::path& png) {
    auto shot = take_screenshot(display);
    return shot && save_png(*shot, png);
}

}  // namespace quorvane::test
