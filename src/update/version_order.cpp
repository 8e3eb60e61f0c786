/*
 * Orders two version texts by the precedence rules of Semantic Versioning. parse cuts each text
 * into three core numbers and a list of pre-release identifiers, refusing malformed input, and
 * compare_versions then walks both results until something differs. The comparison relies on what
 * parse has already refused, such as leading zeros.
 */
#include "update/version_order.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::update {
namespace {

struct Version {
    std::uint64_t core[3] = {};
    // These are views into the text given to parse, which must outlive the Version.
    std::vector<std::string_view> pre;  // empty for a release
};

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Accepts "0" but not "01" or an empty text. A value above 18446744073709551615 gives nullopt
// instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Keeps empty parts and returns at least one: "1..2" gives "1", "" and "2". parse relies on this
// to notice missing pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<Version> parse(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // The build part goes first because it may hold a dash: "1.2.3+a-b" has no pre-release.
    text = text.substr(0, text.find('+'));
    Version v;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = split(text.substr(dash + 1), '.');
        for (auto id : v.pre) {
            // Catches "1.0.0-" and "1.0.0-rc..1".
            if (id.empty()) return std::nullopt;
            if (all_digits(id) && !number(id)) return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        auto n = number(core[i]);
        if (!n) return std::nullopt;
        v.core[i] = *n;
    }
    return v;
}

int compare_pre_id(std::string_view a, std::string_view b) {
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Without leading zeros the longer number is the larger, so "9" sorts before "10", which a
        // text comparison would reverse. No conversion is needed.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1
                                                        : 0;
    }
    // Numeric identifiers sort before alphanumeric ones.
    if (an != bn) return an ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1
                                                    : 0;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto va = parse(a), vb = parse(b);
    if (!va || !vb) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        // Compared as numbers, so 1.10.0 is newer than 1.9.0.
        if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
    }
    // A pre-release comes before the release it leads to.
    if (va->pre.empty() != vb->pre.empty()) return va->pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i) {
        if (int c = compare_pre_id(va->pre[i], vb->pre[i])) return c;
    }
    // All shared identifiers are equal here, so the shorter list is older: 1.0.0-alpha comes
    // before 1.0.0-alpha.1.
    if (va->pre.size() != vb->pre.size()) return va->pre.size() < vb->pre.size() ? -1 : 1;
    return 0;
}

}  // namespace quorvane::update
