#include "util/page_path.h"

#include "util/utf8.h"

namespace quorvane::util {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// How many bytes the sequence led by `lead` takes when well-formed; 0 when it cannot lead one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string page_path_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const auto length = sequence_length(byte);
        if (byte != 0 && length != 0 && i + length <= bytes.size() && is_valid_utf8(bytes.substr(i, length))) {
            text.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        text += '\0';
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 0xf];
        ++i;
    }
    return text;
}

std::expected<std::string, std::string> path_from_page(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\0') {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 8 || low < 0) return std::unexpected(std::string("a path may not hold a NUL character"));
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

}  // namespace quorvane::util
