/*
 * Reads typed fields out of parsed JSON and reports the first problem as text. split_tagged picks
 * the message kind from the tag member and gathers the other members, in the form the first
 * MemberReader::make takes; the typed getters then look fields up by name. Both hold pointers into
 * the parsed value rather than copies, so that value must outlive them and stay unmodified.
 */
#include "proto/detail/message_reader.h"

#include <algorithm>

namespace quorvane::proto::detail {
namespace {

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

std::string invalid_type(const JsonValue& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

}  // namespace

// A number of the right kind but out of range is an invalid value, while a non-integer is an
// invalid type. With max UINT32_MAX, 4294967295 is accepted and 4294967296 is refused; `width`
// only supplies the wording of the error.
std::expected<std::uint64_t, std::string> read_unsigned(const JsonValue& v, std::uint64_t max, std::string_view width) {
    if (v.kind == JsonValue::Kind::unsigned_integer) {
        if (v.unsigned_integer > max) return std::unexpected("invalid value: " + describe(v) + ", expected " + std::string(width));
        return v.unsigned_integer;
    }
    // Integers not held as unsigned are refused whatever their size, with the same wording as one
    // that is too large.
    if (v.kind == JsonValue::Kind::integer) return std::unexpected("invalid value: " + describe(v) + ", expected " + std::string(width));
    return std::unexpected(invalid_type(v, width));
}

std::expected<std::string, std::string> read_string(const JsonValue& v) {
    if (v.kind != JsonValue::Kind::string) return std::unexpected(invalid_type(v, "a string"));
    return v.string;
}

// Only names listed in `fields` are checked for repeats. Other members are kept without an error,
// even when repeated, so a name that is looked up later should be in the list, or find() silently
// takes its first occurrence. With several duplicates, the order of `fields` decides which one is
// reported.
std::expected<MemberReader, std::string> MemberReader::make(std::vector<const JsonMember*> members,
                                                            std::span<const std::string_view> fields) {
    for (const auto& field : fields) {
        auto n = std::count_if(members.begin(), members.end(), [&](const JsonMember* m) { return m->key == field; });
        if (n > 1) return std::unexpected("duplicate field " + quoted(field));
    }
    return MemberReader(std::move(members));
}

std::expected<MemberReader, std::string> MemberReader::make(const JsonValue& object,
                                                            std::span<const std::string_view> fields,
                                                            std::string_view what) {
    if (object.kind != JsonValue::Kind::object) return std::unexpected(invalid_type(object, what));
    std::vector<const JsonMember*> members;
    members.reserve(object.members.size());
    // The addresses point into `object` itself, so a temporary must not be passed if the reader is
    // used after it is gone.
    for (const auto& m : object.members) members.push_back(&m);
    return make(std::move(members), fields);
}

// Null means the member is absent. A member whose value is JSON null still gives a pointer, so
// require() accepts it and the getter's type check refuses it.
const JsonValue* MemberReader::find(std::string_view name) const {
    for (const auto* m : members_) {
        if (m->key == name) return &m->value;
    }
    return nullptr;
}

std::expected<const JsonValue*, std::string> MemberReader::require(std::string_view name) const {
    if (const auto* v = find(name)) return v;
    return std::unexpected("missing field " + quoted(name));
}

std::expected<std::uint32_t, std::string> MemberReader::u32(std::string_view name) const {
    auto v = require(name);
    if (!v) return std::unexpected(v.error());
    auto n = read_unsigned(**v, UINT32_MAX, "u32");
    if (!n) return std::unexpected(n.error());
    // The limit passed above makes this narrowing lossless.
    return static_cast<std::uint32_t>(*n);
}

std::expected<std::uint64_t, std::string> MemberReader::u64(std::string_view name) const {
    auto v = require(name);
    if (!v) return std::unexpected(v.error());
    return read_unsigned(**v, UINT64_MAX, "u64");
}

// An absent member and an explicit null both give an empty optional, while a value of the wrong
// type or range is still an error and is not treated as absent.
std::expected<std::optional<std::uint64_t>, std::string> MemberReader::optional_u64(std::string_view name) const {
    const auto* v = find(name);
    if (!v || v->kind == JsonValue::Kind::null) return std::optional<std::uint64_t>{};
    auto n = read_unsigned(*v, UINT64_MAX, "u64");
    if (!n) return std::unexpected(n.error());
    return std::optional<std::uint64_t>(*n);
}

std::expected<bool, std::string> MemberReader::boolean(std::string_view name) const {
    auto v = require(name);
    if (!v) return std::unexpected(v.error());
    if ((*v)->kind != JsonValue::Kind::boolean) return std::unexpected(invalid_type(**v, "a boolean"));
    return (*v)->boolean;
}

std::expected<std::string, std::string> MemberReader::string(std::string_view name) const {
    auto v = require(name);
    if (!v) return std::unexpected(v.error());
    return read_string(**v);
}

std::expected<std::optional<std::string>, std::string> MemberReader::optional_string(std::string_view name) const {
    const auto* v = find(name);
    if (!v || v->kind == JsonValue::Kind::null) return std::optional<std::string>{};
    auto s = read_string(*v);
    if (!s) return std::unexpected(s.error());
    return std::optional<std::string>(std::move(*s));
}

// The tag may stand anywhere among the members, and the rest keep their order. The resulting kind
// is an index into `kinds`, so callers must interpret it by the same order: with kinds {"open",
// "close"}, the tag "close" gives 1.
std::expected<TaggedMessage, std::string> split_tagged(const JsonValue& root, std::string_view tag,
                                                       std::string_view enum_name,
                                                       std::span<const std::string_view> kinds) {
    if (root.kind != JsonValue::Kind::object) return std::unexpected(invalid_type(root, enum_name));
    const JsonValue* tag_value = nullptr;
    TaggedMessage message{0, {}};
    for (const auto& m : root.members) {
        if (m.key != tag) {
            message.others.push_back(&m);
            continue;
        }
        // A second tag is refused even when it repeats the same value, so the kind does not depend
        // on which one is read.
        if (tag_value) return std::unexpected("duplicate field " + quoted(tag));
        tag_value = &m.value;
    }
    if (!tag_value) return std::unexpected("missing field " + quoted(tag));
    if (tag_value->kind != JsonValue::Kind::string) return std::unexpected(invalid_type(*tag_value, "variant identifier"));
    auto it = std::find(kinds.begin(), kinds.end(), tag_value->string);
    if (it == kinds.end()) {
        std::string text = "unknown variant " + quoted(tag_value->string) + ", expected one of ";
        // The comma goes before each name but the first, giving for instance `open`, `close`.
        for (std::size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + quoted(kinds[i]);
        return std::unexpected(text);
    }
    message.kind = static_cast<std::size_t>(it - kinds.begin());
    return message;
}

}  // namespace quorvane::proto::detail
