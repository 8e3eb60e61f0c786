/*
 * Sends session output to the log, the ring and the page, and serves reads of recent output from
 * the rings. The rings live in one process-wide map keyed by session id: the first chunk creates
 * an entry, and closing the session removes it. Pushes and reads take the map's mutex just long
 * enough to copy bytes in or out; cleaning text, building payloads and emitting events happen
 * after it is released.
 */
#include "session/output_path.h"

#include <map>
#include <memory>
#include <mutex>

#include "command/app_context.h"
#include "session/clean_output_text.h"
#include "session/output_ring.h"
#include "session/session_log.h"
#include "util/base64.h"
#include "util/json.h"
#include "util/utf8.h"

namespace quorvane::session {
namespace {

// The one mutex guards the map and the rings in it, since OutputRing does no locking itself. A
// reference to a ring must not be used after the lock is released, because a close may free it.
struct OutputRings {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<detail::OutputRing>, std::less<>> rings;
};

// Never destroyed: output may still arrive from threads that outlive the exit of main.
OutputRings& output_rings() {
    static auto* table = new OutputRings;
    return *table;
}

void keep_in_ring(std::string_view session_id, std::string_view chunk) {
    auto& table = output_rings();
    std::lock_guard lock(table.mutex);
    auto it = table.rings.find(session_id);
    if (it == table.rings.end()) {
        // Made on the first chunk, so a session that has printed nothing has no ring. A chunk
        // pushed after the close would start a new ring, counting from 0.
        it = table.rings.emplace(std::string(session_id), std::make_unique<detail::OutputRing>(RING_CAPACITY)).first;
    }
    it->second->append(chunk);
}

void append_json_string(std::string& out, std::string_view text) {
    // Ids and reasons come from outside: every one is escaped, and bytes that are not UTF-8 are replaced.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The start of {"sessionId":<id>,"<key>":<value>}, to which the caller adds the value and the brace.
// Written directly: the payload of the hottest event is not built as a JSON value and dumped again.
std::string session_payload(std::string_view session_id, std::string_view key, std::size_t value_size) {
    std::string payload;
    // The fixed text and the quotes around the id take 19 bytes, so 32 leaves some room. Escaping
    // can lengthen the id; the string then simply grows.
    payload.reserve(32 + session_id.size() + key.size() + value_size);
    payload += "{\"sessionId\":";
    append_json_string(payload, session_id);
    payload += ",\"";
    payload += key;
    payload += "\":";
    return payload;
}

// Cleaning starts at column 0 wherever the copied bytes begin, so a read from the middle of a line
// may pad cursor moves differently than a read from its start.
std::string cleaned_text(const std::string& bytes) {
    std::string cleaned;
    cleaned.reserve(bytes.size());
    clean_output_text(bytes, cleaned);
    return util::utf8_lossy(cleaned);
}

}  // namespace

void session_output_push(command::AppContext& app, std::string_view session_id, std::string_view chunk) {
    session_log_append(session_id, chunk);
    keep_in_ring(session_id, chunk);

    // Base64 writes 4 characters for each started group of 3 bytes: 100 bytes make 34 groups and
    // 136 characters. The 3 more are the two quotes and the closing brace.
    std::string payload = session_payload(session_id, "b64", (chunk.size() + 2) / 3 * 4 + 3);
    payload += '"';  // Base64 needs no escaping
    util::base64_append(chunk, payload);
    payload += "\"}";
    app.events.emit_json_text("main", "ssh-data", std::move(payload));
}

void session_closed_emit(command::AppContext& app, std::string_view session_id, std::string_view reason) {
    session_log_stop(session_id);
    // Declared outside the locked block so that the ring's storage is freed after the mutex is
    // released.
    std::unique_ptr<detail::OutputRing> ring;
    {
        auto& table = output_rings();
        std::lock_guard lock(table.mutex);
        if (auto it = table.rings.find(session_id); it != table.rings.end()) {
            ring = std::move(it->second);
            table.rings.erase(it);
        }
    }
    std::string payload = session_payload(session_id, "reason", reason.size() + 2);
    append_json_string(payload, reason);
    payload += '}';
    app.events.emit_json_text("main", "ssh-closed", std::move(payload));
}

std::uint64_t ring_position(std::string_view session_id) {
    auto& table = output_rings();
    std::lock_guard lock(table.mutex);
    auto it = table.rings.find(session_id);
    return it == table.rings.end() ? 0 : it->second->total();
}

std::optional<RingRead> ring_read_since(std::string_view session_id, std::uint64_t since) {
    std::string bytes;
    std::uint64_t total = 0;
    std::uint64_t start = 0;
    {
        auto& table = output_rings();
        std::lock_guard lock(table.mutex);
        auto it = table.rings.find(session_id);
        if (it == table.rings.end()) return std::nullopt;
        const auto& ring = *it->second;
        start = ring.start();
        total = ring.total();
        // With start 1000 and since 1500 the first 500 held bytes are skipped. With since 400
        // nothing is skipped and the result is marked dropped, as bytes 400 to 999 are gone.
        std::uint64_t skip = since >= start ? since - start : 0;
        // A position beyond the newest byte is cut to the ring's size and yields empty text, not
        // an error.
        bytes = ring.copy_from(static_cast<std::size_t>(std::min<std::uint64_t>(skip, ring.size())));
    }
    return RingRead{cleaned_text(bytes), total, since < start};
}

std::optional<std::string> ring_read_tail(std::string_view session_id, std::uint64_t n) {
    std::string bytes;
    {
        auto& table = output_rings();
        std::lock_guard lock(table.mutex);
        auto it = table.rings.find(session_id);
        if (it == table.rings.end()) return std::nullopt;
        const auto& ring = *it->second;
        // Of 300 held bytes, n = 100 skips 200. A larger n is cut to the size first, so the
        // subtraction can't go below 0 and the whole ring is returned.
        bytes = ring.copy_from(ring.size() - static_cast<std::size_t>(std::min<std::uint64_t>(n, ring.size())));
    }
    return cleaned_text(bytes);
}

}  // namespace quorvane::session
