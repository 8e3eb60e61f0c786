/*
 * Checks two small pure functions without a server or a window: the choice of the SFTP window's
 * title from the configured servers, and the packing of clipboard pixel rows into RGBA.
 */
#include <gtest/gtest.h>

#include "platform/clipboard_pixels.h"
#include "sftp/sftp_window.h"

namespace quorvane::sftp {
namespace {

config::Server server(std::string id, std::string name, std::string host) {
    config::Server s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.host = std::move(host);
    return s;
}

TEST(SftpWindowTitle, TheFirstServerWithExactlyThatIdNamesTheWindow) {
    config::Config config = config::default_config();
    // The id "a" appears twice and the first entry wins. "b" has an empty name, so its host is
    // shown. Ids are case-sensitive, so "A" finds nothing.
    config.servers = {server("a", "build box", "h1"), server("b", "", "10.0.0.5"), server("a", "second a", "h2")};
    const std::pair<const char*, const char*> cases[] = {
        {"a", "build box — SFTP"},
        {"b", "10.0.0.5 — SFTP"},
        {"A", "SFTP — SFTP"},
        {"", "SFTP — SFTP"},
        {"zz", "SFTP — SFTP"},
    };
    for (auto [id, title] : cases) EXPECT_EQ(sftp_window_title(config, id), title) << id;
    EXPECT_EQ(sftp_window_title(config::default_config(), "a"), "SFTP — SFTP");
}

TEST(ClipboardPixels, RowPaddingIsDroppedAndMissingAlphaIsOpaque) {
    // Two rows of two pixels, each row padded to 8 bytes.
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // Six of each row's 8 bytes are pixels; 0xEE marks the padding that must not appear in the
    // output.
    EXPECT_EQ(platform::tight_rgba(rgb, 2, 2, 8, 3),
              std::string("\x01\x02\x03\xff\x04\x05\x06\xff\x07\x08\x09\xff\x0a\x0b\x0c\xff", 16));
    const std::uint8_t rgba[] = {1, 2, 3, 4, 0xEE, 5, 6, 7, 8, 0xEE};
    EXPECT_EQ(platform::tight_rgba(rgba, 1, 2, 5, 4), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

}  // namespace
}  // namespace quorvane::sftp
