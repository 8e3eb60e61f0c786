#include "util/utf8.h"

#include <cstdint>
#include <optional>

namespace quorvane::util {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; for an ill-formed sequence, the maximal prefix to replace
    bool valid;
};

// One step of a UTF-8 decoder following the "maximal subpart" rule used for U+FFFD substitution.
Decoded decode_one(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xbf;
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        need = 1;
        cp = b0 & 0x1f;
    } else if (b0 == 0xe0) {
        need = 2;
        cp = b0 & 0x0f;
        lo = 0xa0;
    } else if (b0 >= 0xe1 && b0 <= 0xec) {
        need = 2;
        cp = b0 & 0x0f;
    } else if (b0 == 0xed) {
        need = 2;
        cp = b0 & 0x0f;
        hi = 0x9f;
    } else if (b0 >= 0xee && b0 <= 0xef) {
        need = 2;
        cp = b0 & 0x0f;
    } else if (b0 == 0xf0) {
        need = 3;
        cp = b0 & 0x07;
        lo = 0x90;
    } else if (b0 >= 0xf1 && b0 <= 0xf3) {
        need = 3;
        cp = b0 & 0x07;
    } else if (b0 == 0xf4) {
        need = 3;
        cp = b0 & 0x07;
        hi = 0x8f;
    } else return {0xfffd, 1, false};

    std::size_t j = 1;
    for (; j <= need; ++j) {
        if (i + j >= s.size()) return {0xfffd, j, false};
        const auto b = static_cast<unsigned char>(s[i + j]);
        const unsigned char min = (j == 1) ? lo : 0x80;
        const unsigned char max = (j == 1) ? hi : 0xbf;
        if (b < min || b > max) return {0xfffd, j, false};
        cp = (cp << 6) | (b & 0x3f);
    }
    return {cp, j, true};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Start of the last code point that ends at `end`, when it is well-formed.
std::optional<Decoded> decode_last(std::string_view s, std::size_t end) {
    std::size_t start = end;
    for (std::size_t n = 0; n < 4 && start > 0; ++n) {
        --start;
        if ((static_cast<unsigned char>(s[start]) & 0xc0) != 0x80) break;
    }
    Decoded d = decode_one(s, start);
    if (!d.valid || start + d.length != end) return std::nullopt;
    return d;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Decoded d = decode_one(bytes, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Decoded d = decode_one(bytes, i);
        if (d.valid) out.append(bytes.substr(i, d.length));
        else append_utf8(out, 0xfffd);
        i += d.length;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decode_one(text, begin);
        if (!d.valid || !is_white_space(d.code_point)) break;
        begin += d.length;
    }
    return trim_white_space_end(text.substr(begin));
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        auto d = decode_last(text, end);
        if (!d || !is_white_space(d->code_point)) break;
        end -= d->length;
    }
    return text.substr(0, end);
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xc0) != 0x80;
    return n;
}

}  // namespace quorvane::util
