// qv-icon-theme FOLDER: writes the application's icon into an icon theme folder, as
// FOLDER/NxN/apps/ID.png at the usual sizes and FOLDER/scalable/apps/ID.svg, for the install.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "command/identity.h"
#include "platform/app_icon.h"

namespace fs = std::filesystem;

namespace {

// Edge lengths in pixels; 48 ends up in 48x48/apps.
constexpr int sizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

bool write_png(const fs::path& file, const quorvane::platform::IconImage& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    // Four bytes per pixel, so the buffer must hold width * height * 4 bytes, 1024 for a 16-pixel
    // icon.
    image.format = PNG_FORMAT_RGBA;
    // The zero stride tells libpng that the rows are packed without padding. On failure it leaves
    // the reason in image.message.
    if (png_image_write_to_file(&image, file.c_str(), 0, icon.rgba.data(), 0, nullptr)) return true;
    std::fprintf(stderr, "qv-icon-theme: %s: %s\n", file.c_str(), image.message);
    return false;
}

bool write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings out errors still held in the buffer, which the destructor
    // would swallow. A failed open shows up here too, because the stream stays failed.
    if (out.flush()) return true;
    std::fprintf(stderr, "qv-icon-theme: %s: cannot write\n", file.c_str());
    return false;
}

// The folder for one size, made when missing.
fs::path apps_folder(const fs::path& theme, const std::string& size) {
    const auto folder = theme / size / "apps";
    // An existing folder is fine; a real failure throws filesystem_error, which main catches.
    fs::create_directories(folder);
    return folder;
}

}  // namespace

// Exits with 2 for wrong usage and 1 at the first failure, leaving the files already written in
// place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-icon-theme FOLDER\n");
        return 2;
    }
    const fs::path theme = argv[1];
    const std::string id(quorvane::command::app_identifier);
    try {
        for (int size : sizes) {
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            if (!write_png(apps_folder(theme, name) / (id + ".png"), quorvane::platform::draw_app_icon(size))) return 1;
        }
        if (!write_text(apps_folder(theme, "scalable") / (id + ".svg"), quorvane::platform::app_icon_svg())) return 1;
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "qv-icon-theme: %s\n", e.what());
        return 1;
    }
    return 0;
}
