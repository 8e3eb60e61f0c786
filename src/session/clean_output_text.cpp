/*
 * Copies tabs, newlines and bytes from 0x20 up, drops escape sequences and the other controls, and
 * counts the column so that forward cursor moves can be written as spaces. For ESC [ the loop
 * scans to the final byte, passes the parameters to cursor_target and pads up to the column it
 * returns. Text already appended is never moved or rewritten, so a move to the left adds nothing.
 */
#include "session/clean_output_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "util/utf8.h"

namespace quorvane::session {
namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char bel = 0x07;

bool is_continuation_byte(unsigned char b) { return b >= 0x80 && b <= 0xbf; }
bool is_csi_final(unsigned char b) { return b >= 0x40 && b <= 0x7e; }

// The first (field 0) or second (field 1) parameter of a CSI sequence as a number, if it is one.
std::optional<std::uint64_t> csi_number(std::string_view params, int field) {
    // The scan for the final byte lets any other byte through, so the parameters may hold controls
    // or broken UTF-8; such a sequence counts as having no number.
    if (!util::is_valid_utf8(params)) return std::nullopt;
    std::size_t semicolon = params.find(';');
    std::string_view piece;
    if (field == 0) {
        // Without a semicolon the position is npos and substr takes the whole text: "12" gives 12,
        // and so does "12;5".
        piece = params.substr(0, semicolon);
    } else {
        if (semicolon == std::string_view::npos) return std::nullopt;
        piece = params.substr(semicolon + 1);
        piece = piece.substr(0, piece.find(';'));
    }
    piece = util::trim_white_space(piece);
    // One leading plus is accepted, so "+5" reads as 5, while "?25", "-1" and an empty piece give
    // no number.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number too large for 64 bits also gives nothing, and the caller then falls back to its
    // default.
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// The column a cursor sequence moves to, or nothing when it does not move along the line.
std::optional<std::uint64_t> cursor_target(std::string_view params, unsigned char final_byte, std::uint64_t column) {
    switch (final_byte) {
        case 'C': {
            auto n = csi_number(params, 0);
            // A missing number and 0 both mean one step: ESC [ C and ESC [ 0 C each move right by
            // 1.
            std::uint64_t step = (!n || *n == 0) ? 1 : *n;
            // Stops at the largest value instead of wrapping, since a wrapped sum would look like
            // a move to the left.
            return step > std::numeric_limits<std::uint64_t>::max() - column ? std::numeric_limits<std::uint64_t>::max()
                                                                             : column + step;
        }
        case 'G':
        case '`': {
            auto n = csi_number(params, 0);
            // Terminal columns count from 1 and ours from 0, so ESC [ 10 G gives 9; a missing
            // number or 0 means the line's start.
            return (!n || *n == 0) ? 0 : *n - 1;
        }
        case 'H':
        case 'f': {
            // The parameters are row;column. Only the column is used, so ESC [ 5;10 H gives 9 and
            // starts no new line.
            auto n = csi_number(params, 1);
            return (!n || *n == 0) ? 0 : *n - 1;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

void clean_output_text(std::string_view chunk, std::string& out) {
    std::uint64_t column = 0;
    const std::size_t n = chunk.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(chunk[i]);
        if (b == '\t' || b >= 0x20) {
            out.push_back(static_cast<char>(b));
            // Counts characters, not bytes: a three-byte UTF-8 character adds 1. A tab also adds
            // just 1.
            if (!is_continuation_byte(b)) ++column;
            ++i;
        } else if (b == '\n') {
            out.push_back('\n');
            column = 0;
            ++i;
        } else if (b == esc) {
            if (i + 1 == n) return;
            const auto kind = static_cast<unsigned char>(chunk[i + 1]);
            if (kind == '[') {
                std::size_t final_at = i + 2;
                while (final_at < n && !is_csi_final(static_cast<unsigned char>(chunk[final_at]))) ++final_at;
                if (final_at == n) return;
                auto params = chunk.substr(i + 2, final_at - (i + 2));
                auto target = cursor_target(params, static_cast<unsigned char>(chunk[final_at]), column);
                // At column 3, ESC [ 10 G has target 9 and appends 6 spaces. A target at or left
                // of the column leaves both text and column as they are.
                if (target && *target > column) {
                    auto spaces = static_cast<std::size_t>(std::min<std::uint64_t>(*target - column, max_cursor_spaces));
                    out.append(spaces, ' ');
                    // Adds the capped number, not the distance asked for, so the column keeps
                    // matching the text written.
                    column += spaces;
                }
                i = final_at + 1;
            } else if (kind == ']') {
                std::size_t j = i + 2;
                for (;; ++j) {
                    if (j == n) return;  // not terminated within the chunk
                    const auto c = static_cast<unsigned char>(chunk[j]);
                    if (c == bel) {
                        i = j + 1;
                        break;
                    }
                    // The sequence ends at BEL or at ESC followed by a backslash; an ESC as the
                    // last byte is passed over, and the next round returns.
                    if (c == esc && j + 1 < n && chunk[j + 1] == '\\') {
                        i = j + 2;
                        break;
                    }
                }
            } else {
                i += 2;
            }
        } else {
            ++i;  // carriage return, backspace, a lone BEL and the other controls
        }
    }
}

}  // namespace quorvane::session
