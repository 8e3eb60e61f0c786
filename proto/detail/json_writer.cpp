/*
 * Builds JSON text in a single string, with two flags choosing the punctuation instead of a stack
 * of open containers. Every value, and every key through string(), passes through before_value(),
 * which adds the comma when one is due. Calls must come in document order, with a value after each
 * key, because nesting is not checked.
 */
#include "proto/detail/json_writer.h"

#include "util/utf8.h"

namespace quorvane::proto::detail {

// For {"a":1,"b":2}, key a finds first_ set and adds no comma, 1 clears after_key_, and key b then
// adds the comma.
void CompactJsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_) out_.push_back(',');
    first_ = false;
}

void CompactJsonWriter::open(char c) {
    before_value();
    out_.push_back(c);
    first_ = true;
}

// The closed container is itself an element of its parent, so whatever follows it needs a comma;
// this holds for empty containers too.
void CompactJsonWriter::close(char c) {
    out_.push_back(c);
    first_ = false;
}

void CompactJsonWriter::key(std::string_view k) {
    string(k);
    out_.push_back(':');
    after_key_ = true;
}

void CompactJsonWriter::string(std::string_view raw) {
    before_value();
    // Text that is not UTF-8 would make the whole message unreadable to the peer; each bad
    // sequence becomes U+FFFD instead.
    const std::string lossy = util::is_valid_utf8(raw) ? std::string() : util::utf8_lossy(raw);
    const std::string_view s = lossy.empty() ? raw : std::string_view(lossy);
    static constexpr char hex[] = "0123456789abcdef";
    out_.push_back('"');
    for (char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_.push_back(hex[c >> 4]);
                    out_.push_back(hex[c & 0xf]);
                } else {
                    out_.push_back(ch);
                }
        }
    }
    out_.push_back('"');
}

void CompactJsonWriter::optional_string(const std::optional<std::string>& s) {
    if (s) {
        string(*s);
        return;
    }
    before_value();
    out_ += "null";
}

void CompactJsonWriter::number(std::uint64_t n) {
    before_value();
    out_ += std::to_string(n);
}

void CompactJsonWriter::optional_number(const std::optional<std::uint64_t>& n) {
    if (n) {
        number(*n);
        return;
    }
    before_value();
    out_ += "null";
}

void CompactJsonWriter::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

}  // namespace quorvane::proto::detail
