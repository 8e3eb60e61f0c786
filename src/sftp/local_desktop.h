#pragma once
// What SFTP asks of the desktop it runs on: opening a downloaded copy in the user's editor and
// reading an image pasted from the clipboard. Declared here and implemented by the desktop layer
// above, which each host hands to SFTP's commands when it builds its command table.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace quorvane::sftp {

// 8-bit RGBA, 4 bytes a pixel, rows top to bottom with nothing between them.
struct PastedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
};

// Both calls may come from any thread and may block: SFTP makes them on the blocking pool.
class LocalDesktop {
public:
    virtual ~LocalDesktop() = default;
    // Opens the file with the desktop's default handler for its type, without waiting for it; the
    // error is the desktop's own text.
    virtual std::expected<void, std::string> open_with_default(const std::string& path) = 0;
    // The clipboard's image; nullopt when it holds none or cannot be read.
    virtual std::optional<PastedImage> read_clipboard_image() = 0;
};

}  // namespace quorvane::sftp
