#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvane::util {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t not_a_symbol = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_a_symbol);
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr auto decode_table = make_decode_table();

// The two symbols of every 12-bit value: the encoder looks up half a group at a time, which
// halves its table reads on the output path, where every byte a terminal prints passes.
constexpr std::array<std::array<char, 2>, 4096> make_symbol_pairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v) pairs[v] = {alphabet[v >> 6], alphabet[v & 63]};
    return pairs;
}
constexpr auto symbol_pairs = make_symbol_pairs();

std::string describe_symbol(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("byte 0x") + hex[u >> 4] + hex[u & 0xf];
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    base64_append(bytes, out);
    return out;
}

void base64_append(std::string_view bytes, std::string& out) {
    const std::size_t begin = out.size();
    const std::size_t encoded = (bytes.size() + 2) / 3 * 4;
    // Written through a local pointer into space that is not cleared first: appending char by char
    // would make the compiler reload the string's size and data after every store.
    // The length is returned as computed here: g++ 12's library passes the capacity, not the size asked for.
    out.resize_and_overwrite(begin + encoded, [&](char* data, std::size_t) {
        char* o = data + begin;
        const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
        std::size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3) {
            std::uint32_t n = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
            std::memcpy(o, symbol_pairs[n >> 12].data(), 2);
            std::memcpy(o + 2, symbol_pairs[n & 0xfff].data(), 2);
            o += 4;
        }
        std::size_t rest = bytes.size() - i;
        if (rest == 1) {
            std::uint32_t n = std::uint32_t(in[i]) << 16;
            *o++ = alphabet[(n >> 18) & 63];
            *o++ = alphabet[(n >> 12) & 63];
            *o++ = '=';
            *o++ = '=';
        } else if (rest == 2) {
            std::uint32_t n = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8);
            *o++ = alphabet[(n >> 18) & 63];
            *o++ = alphabet[(n >> 12) & 63];
            *o++ = alphabet[(n >> 6) & 63];
            *o++ = '=';
        }
        return begin + encoded;
    });
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("invalid length " + std::to_string(text.size()) + ", not a multiple of 4");
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    const std::size_t symbols = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        std::uint8_t v = decode_table[static_cast<unsigned char>(text[i])];
        if (v == not_a_symbol) {
            if (text[i] == '=') return std::unexpected("misplaced padding at offset " + std::to_string(i));
            return std::unexpected("invalid symbol " + describe_symbol(text[i]) + " at offset " + std::to_string(i));
        }
        acc = (acc << 6) | v;
        if (i % 4 == 3) {
            out += char((acc >> 16) & 0xff);
            out += char((acc >> 8) & 0xff);
            out += char(acc & 0xff);
            acc = 0;
        }
    }
    if (padding == 2) {
        if (acc & 0x0f) return std::unexpected("non-canonical last symbol at offset " + std::to_string(symbols - 1));
        out += char((acc >> 4) & 0xff);
    } else if (padding == 1) {
        if (acc & 0x03) return std::unexpected("non-canonical last symbol at offset " + std::to_string(symbols - 1));
        out += char((acc >> 10) & 0xff);
        out += char((acc >> 2) & 0xff);
    }
    return out;
}

}  // namespace quorvane::util
