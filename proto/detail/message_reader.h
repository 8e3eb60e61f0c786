#pragma once
// Strict decoding of one tagged JSON message: the tag picks the kind, the kind's own members must
// each stand once with their exact type, and members the kind does not know are ignored.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/detail/strict_json.h"

namespace quorvane::proto::detail {

class MemberReader {
public:
    // Refuses a map that names one of `fields` twice; `what` names the record in type refusals.
    static std::expected<MemberReader, std::string> make(std::vector<const JsonMember*> members,
                                                         std::span<const std::string_view> fields);
    static std::expected<MemberReader, std::string> make(const JsonValue& object,
                                                         std::span<const std::string_view> fields,
                                                         std::string_view what);

    std::expected<std::uint32_t, std::string> u32(std::string_view name) const;
    std::expected<std::uint64_t, std::string> u64(std::string_view name) const;
    std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view name) const;
    std::expected<bool, std::string> boolean(std::string_view name) const;
    std::expected<std::string, std::string> string(std::string_view name) const;
    std::expected<std::optional<std::string>, std::string> optional_string(std::string_view name) const;
    // The member's value, or none when it is absent.
    const JsonValue* find(std::string_view name) const;
    // The member's value, or "missing field `name`".
    std::expected<const JsonValue*, std::string> require(std::string_view name) const;

private:
    explicit MemberReader(std::vector<const JsonMember*> members) : members_(std::move(members)) {}
    std::vector<const JsonMember*> members_;
};

struct TaggedMessage {
    std::size_t kind;                       // index into the kind names
    std::vector<const JsonMember*> others;  // every member but the tag, in order
};

// Finds the tag member (anywhere among the others) and matches its value against `kinds`.
std::expected<TaggedMessage, std::string> split_tagged(const JsonValue& root, std::string_view tag,
                                                       std::string_view enum_name,
                                                       std::span<const std::string_view> kinds);

std::expected<std::uint64_t, std::string> read_unsigned(const JsonValue& v, std::uint64_t max, std::string_view width);
std::expected<std::string, std::string> read_string(const JsonValue& v);

}  // namespace quorvane::proto::detail

// Declares `var` from an expected-valued expression, or returns its error from the enclosing function.
#define QV_PROTO_TAKE(var, expr)                                     \
    auto var##_taken_ = (expr);                                      \
    if (!var##_taken_) return std::unexpected(var##_taken_.error()); \
    auto var = std::move(*var##_taken_)
