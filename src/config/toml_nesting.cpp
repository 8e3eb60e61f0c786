#include "config/detail/toml_nesting.h"

namespace quorvane::config::detail {
namespace {

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool ends_scalar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#';
}

// Follows the structure of the text (headers, keys, values), skipping strings and comments, and
// counts the depth of every table and array it opens. Each step answers false to stop: either the
// limit was passed (`past_` says where) or the text stopped looking like TOML. The scan's own
// recursion ends at the limit.
class NestingScan {
public:
    NestingScan(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    std::optional<std::size_t> run() {
        if (starts("\xEF\xBB\xBF")) at_ = 3;  // the byte-order mark the parser skips too
        std::size_t table_depth = 0;
        for (;;) {
            skip_blank_lines();
            if (at_end()) return std::nullopt;
            if (peek() == '[') {
                if (!header(table_depth)) return past_;
            } else if (!key_value(table_depth)) {
                return past_;
            }
            skip_blanks();
            skip_comment();
            if (!at_end() && peek() != '\n' && peek() != '\r') return past_;
        }
    }

private:
    bool at_end() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
    bool starts(std::string_view s) const { return !at_end() && text_.substr(at_).starts_with(s); }

    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at_;
    }
    void skip_comment() {
        if (peek() != '#') return;
        while (!at_end() && peek() != '\n') ++at_;
    }
    // What may stand between the elements of an array: blanks, comments and line breaks.
    void skip_blank_lines() {
        for (;;) {
            skip_blanks();
            skip_comment();
            if (peek() == '\n') {
                ++at_;
            } else if (peek() == '\r' && peek(1) == '\n') {
                at_ += 2;
            } else {
                return;
            }
        }
    }

    bool within(std::size_t depth, std::size_t where) {
        if (depth <= limit_) return true;
        past_ = where;
        return false;
    }

    // "[a.b]" opens two tables, "[[a.b]]" a table, an array and the array's new table.
    bool header(std::size_t& table_depth) {
        const std::size_t where = at_;
        const bool array = starts("[[");
        at_ += array ? 2 : 1;
        auto segments = key();
        if (!segments) return false;
        skip_blanks();
        if (!starts(array ? "]]" : "]")) return false;
        at_ += array ? 2 : 1;
        table_depth = *segments + (array ? 1 : 0);
        return within(table_depth, where);
    }

    // "a.b.c = v" opens the tables a and b below the current one; v itself may open more.
    bool key_value(std::size_t table_depth) {
        const std::size_t where = at_;
        auto segments = key();
        if (!segments) return false;
        skip_blanks();
        if (peek() != '=') return false;
        ++at_;
        const std::size_t depth = table_depth + *segments - 1;
        if (!within(depth, where)) return false;
        skip_blanks();
        return value(depth);
    }

    // The number of dotted parts of the key here.
    std::optional<std::size_t> key() {
        std::size_t segments = 0;
        for (;;) {
            skip_blanks();
            if (peek() == '"' || peek() == '\'') {
                if (!string()) return std::nullopt;
            } else if (is_bare_key_char(peek())) {
                while (is_bare_key_char(peek())) ++at_;
            } else {
                return std::nullopt;
            }
            ++segments;
            skip_blanks();
            if (peek() != '.') return segments;
            ++at_;
        }
    }

    // A value inside a table `table_depth` deep.
    bool value(std::size_t table_depth) {
        if (peek() == '"' || peek() == '\'') return string();
        if (peek() == '[') return array(table_depth + 1);
        if (peek() == '{') return inline_table(table_depth + 1);
        const std::size_t start = at_;
        while (!at_end() && !ends_scalar(peek())) ++at_;
        // A date and a time may be parted by a blank: 1979-05-27 07:32:00.
        if (at_ > start && peek() == ' ' && peek(1) >= '0' && peek(1) <= '9') {
            ++at_;
            while (!at_end() && !ends_scalar(peek())) ++at_;
        }
        return at_ > start;
    }

    bool array(std::size_t depth) {
        if (!within(depth, at_)) return false;
        ++at_;
        for (;;) {
            skip_blank_lines();
            if (peek() == ']') break;
            if (!value(depth)) return false;
            skip_blank_lines();
            if (peek() != ',') break;
            ++at_;
        }
        if (peek() != ']') return false;
        ++at_;
        return true;
    }

    bool inline_table(std::size_t depth) {
        if (!within(depth, at_)) return false;
        ++at_;
        skip_blanks();
        if (peek() != '}') {
            for (;;) {
                if (!key_value(depth)) return false;
                skip_blanks();
                if (peek() != ',') break;
                ++at_;
                skip_blanks();
            }
        }
        if (peek() != '}') return false;
        ++at_;
        return true;
    }

    // Any of the four kinds of string; false when it does not end.
    bool string() {
        for (std::string_view quotes : {"\"\"\"", "'''"}) {
            if (!starts(quotes)) continue;
            const bool escapes = quotes[0] == '"';
            at_ += 3;
            while (!at_end() && !starts(quotes)) at_ += escapes && peek() == '\\' ? 2 : 1;
            if (at_end()) return false;
            at_ += 3;
            // Up to two more quotes belong to the text: """a""""" holds a"".
            for (int extra = 0; extra < 2 && peek() == quotes[0]; ++extra) ++at_;
            return true;
        }
        const char quote = peek();
        ++at_;
        while (!at_end() && peek() != quote && peek() != '\n') at_ += quote == '"' && peek() == '\\' ? 2 : 1;
        if (peek() != quote) return false;
        ++at_;
        return true;
    }

    std::string_view text_;
    std::size_t limit_;
    std::size_t at_ = 0;
    std::optional<std::size_t> past_;
};

}  // namespace

std::optional<std::size_t> toml_nesting_past(std::string_view text, std::size_t limit) {
    return NestingScan(text, limit).run();
}

}  // namespace quorvane::config::detail
