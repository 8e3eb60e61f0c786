#pragma once
// Writes one compact JSON object member by member, in the order the caller gives: no whitespace,
// strings with the short escapes and lower-case \u00xx for other control characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::proto::detail {

class CompactJsonWriter {
public:
    CompactJsonWriter() { out_.reserve(128); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);
    void string(std::string_view s);
    void optional_string(const std::optional<std::string>& s);
    void number(std::uint64_t n);
    void optional_number(const std::optional<std::uint64_t>& n);
    void boolean(bool b);

    // `member("op", "hello")` is key then value.
    template <class T>
    void member(std::string_view k, const T& value) {
        key(k);
        write(value);
    }

    std::string take() { return std::move(out_); }

private:
    void write(std::string_view s) { string(s); }
    void write(const char* s) { string(s); }
    void write(const std::string& s) { string(s); }
    void write(const std::optional<std::string>& s) { optional_string(s); }
    void write(std::uint64_t n) { number(n); }
    void write(std::uint32_t n) { number(n); }
    void write(const std::optional<std::uint64_t>& n) { optional_number(n); }
    void write(bool b) { boolean(b); }

    void open(char c);
    void close(char c);
    void before_value();

    std::string out_;
    bool first_ = true;       // no comma before the next element of the innermost container
    bool after_key_ = false;  // the next value belongs to the key just written
};

}  // namespace quorvane::proto::detail
