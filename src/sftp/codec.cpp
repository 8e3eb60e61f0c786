#include "sftp/detail/codec.h"

#include <array>

namespace quorvane::sftp::detail {
namespace {

constexpr std::uint32_t attr_size = 0x1, attr_uidgid = 0x2, attr_permissions = 0x4, attr_acmodtime = 0x8,
                        attr_extended = 0x80000000u;

const std::string malformed = "malformed reply";

void put_u32(std::string& out, std::uint32_t v) {
    const std::array<char, 4> b = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                   static_cast<char>(v)};
    out.append(b.data(), b.size());
}

// Reads fields off the front of a body; every read fails on a body that ends too soon.
class BodyReader {
public:
    explicit BodyReader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::uint32_t> u32() {
        if (rest_.size() < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
        rest_.remove_prefix(4);
        return v;
    }
    std::optional<std::uint64_t> u64() {
        auto high = u32();
        if (!high) return std::nullopt;
        auto low = u32();
        if (!low) return std::nullopt;
        return (static_cast<std::uint64_t>(*high) << 32) | *low;
    }
    std::optional<std::string_view> str() {
        auto n = u32();
        if (!n || *n > rest_.size()) return std::nullopt;
        auto s = rest_.substr(0, *n);
        rest_.remove_prefix(*n);
        return s;
    }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

std::optional<Attributes> read_attrs(BodyReader& in) {
    auto flags = in.u32();
    if (!flags) return std::nullopt;
    Attributes a;
    if (*flags & attr_size) {
        a.size = in.u64();
        if (!a.size) return std::nullopt;
    }
    if (*flags & attr_uidgid) {
        a.uid = in.u32();
        a.gid = in.u32();
        if (!a.gid) return std::nullopt;
    }
    if (*flags & attr_permissions) {
        a.permissions = in.u32();
        if (!a.permissions) return std::nullopt;
    }
    if (*flags & attr_acmodtime) {
        a.atime = in.u32();
        a.mtime = in.u32();
        if (!a.mtime) return std::nullopt;
    }
    if (*flags & attr_extended) {
        auto count = in.u32();
        if (!count) return std::nullopt;
        // Each pair takes at least 8 bytes, so a huge count runs out of body long before it ends.
        for (std::uint32_t i = 0; i < *count; ++i) {
            if (!in.str() || !in.str()) return std::nullopt;
        }
    }
    return a;
}

}  // namespace

std::string status_text(std::uint32_t code) {
    static constexpr std::array<const char*, 9> texts = {"Ok", "Eof", "No such file", "Permission denied",
                                                         "Failure", "Bad message", "No connection", "Connection lost",
                                                         "Operation unsupported"};
    if (code < texts.size()) return texts[code];
    return "Unknown status " + std::to_string(code);
}

BodyWriter& BodyWriter::u32(std::uint32_t v) {
    put_u32(bytes_, v);
    return *this;
}

BodyWriter& BodyWriter::u64(std::uint64_t v) {
    put_u32(bytes_, static_cast<std::uint32_t>(v >> 32));
    put_u32(bytes_, static_cast<std::uint32_t>(v));
    return *this;
}

BodyWriter& BodyWriter::str(std::string_view s) {
    put_u32(bytes_, static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
    return *this;
}

BodyWriter& BodyWriter::attrs(const Attributes& a) {
    std::uint32_t flags = 0;
    if (a.size) flags |= attr_size;
    if (a.uid && a.gid) flags |= attr_uidgid;
    if (a.permissions) flags |= attr_permissions;
    if (a.atime && a.mtime) flags |= attr_acmodtime;
    u32(flags);
    if (flags & attr_size) u64(*a.size);
    if (flags & attr_uidgid) u32(*a.uid).u32(*a.gid);
    if (flags & attr_permissions) u32(*a.permissions);
    if (flags & attr_acmodtime) u32(*a.atime).u32(*a.mtime);
    return *this;
}

std::string encode_packet(std::uint8_t type, std::optional<std::uint32_t> id, std::string_view body) {
    std::string out;
    const std::size_t length = 1 + (id ? 4 : 0) + body.size();
    out.reserve(4 + length);
    put_u32(out, static_cast<std::uint32_t>(length));
    out.push_back(static_cast<char>(type));
    if (id) put_u32(out, *id);
    out.append(body);
    return out;
}

void FrameSplitter::feed(std::string_view bytes) {
    // Drop what was handed out before the buffer grows again.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::expected<std::optional<FrameSplitter::Frame>, std::string> FrameSplitter::next() {
    std::string_view pending(buffer_);
    pending.remove_prefix(start_);
    BodyReader header(pending);
    auto length = header.u32();
    if (!length) return std::nullopt;
    if (*length == 0) return std::unexpected(std::string("malformed packet: length 0"));
    if (*length > max_incoming_packet_bytes) {
        return std::unexpected("Limit exceeded: packet of " + std::to_string(*length) + " bytes is over the limit of " +
                               std::to_string(max_incoming_packet_bytes));
    }
    if (pending.size() - 4 < *length) return std::nullopt;
    Frame frame;
    frame.type = static_cast<std::uint8_t>(pending[4]);
    frame.rest.assign(pending.substr(5, *length - 1));
    start_ += 4 + *length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return frame;
}

std::expected<Reply, std::string> reply_of(FrameSplitter::Frame frame) {
    BodyReader in(frame.rest);
    auto id = in.u32();
    if (!id) return std::unexpected(malformed);
    Reply r;
    r.type = frame.type;
    r.id = *id;
    r.body = frame.rest.substr(4);
    return r;
}

std::expected<Version, std::string> decode_version(std::string_view rest) {
    BodyReader in(rest);
    auto version = in.u32();
    if (!version) return std::unexpected(malformed);
    Version v;
    v.version = *version;
    while (!in.empty()) {
        auto name = in.str();
        auto data = name ? in.str() : std::nullopt;
        if (!data) return std::unexpected(malformed);
        v.extensions.emplace_back(std::string(*name), std::string(*data));
    }
    return v;
}

std::expected<Status, std::string> decode_status(std::string_view body) {
    BodyReader in(body);
    auto code = in.u32();
    if (!code) return std::unexpected(malformed);
    Status s;
    s.code = *code;
    if (in.empty()) return s;
    auto message = in.str();
    if (!message) return std::unexpected(malformed);
    s.message = *message;
    if (in.empty()) return s;
    auto language = in.str();
    if (!language) return std::unexpected(malformed);
    s.language = *language;
    return s;
}

std::expected<std::string, std::string> decode_handle(std::string_view body) {
    BodyReader in(body);
    auto handle = in.str();
    if (!handle) return std::unexpected(malformed);
    return std::string(*handle);
}

std::expected<std::string, std::string> decode_data(std::string_view body) { return decode_handle(body); }

std::expected<Attributes, std::string> decode_attrs(std::string_view body) {
    BodyReader in(body);
    auto a = read_attrs(in);
    if (!a) return std::unexpected(malformed);
    return *a;
}

std::expected<std::vector<NameEntry>, std::string> decode_name(std::string_view body) {
    BodyReader in(body);
    auto count = in.u32();
    if (!count) return std::unexpected(malformed);
    std::vector<NameEntry> entries;  // grown per entry: the count is the server's word
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto filename = in.str();
        auto longname = filename ? in.str() : std::nullopt;
        auto attrs = longname ? read_attrs(in) : std::nullopt;
        if (!attrs) return std::unexpected(malformed);
        entries.push_back({std::string(*filename), std::string(*longname), *attrs});
    }
    return entries;
}

std::expected<ServerLimits, std::string> decode_limits(std::string_view data) {
    BodyReader in(data);
    std::array<std::optional<std::uint64_t>, 4> values;
    for (auto& v : values) {
        v = in.u64();
        if (!v) return std::unexpected(std::string("malformed limits reply"));
        if (*v == 0) v.reset();
    }
    return ServerLimits{values[0], values[1], values[2], values[3]};
}

}  // namespace quorvane::sftp::detail
