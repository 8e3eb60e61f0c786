#pragma once
// The one output path and the one close path of every session, whatever its kind. Each chunk is
// appended to the session's log when logging is on, kept in the session's output ring, and then sent
// to the window "main" as "ssh-data" {sessionId, b64}; in that order, so that the log and the ring
// hold every chunk before the page hears of it. The end of a session stops its log, forgets its ring
// and sends "ssh-closed" {sessionId, reason}.
//
// Callable from any thread or task. For one session, call from one reader in order: the ring, the
// log and the events keep that order. No lock is held while an event is emitted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::command {
struct AppContext;
}

namespace quorvane::session {

// How much recent output a ring keeps per session.
inline constexpr std::size_t RING_CAPACITY = 262'144;

void session_output_push(command::AppContext& app, std::string_view session_id, std::string_view chunk);

// `reason`: "eof", "closed" or "disconnected" from in-process readers, the daemon's own text for
// daemon-held sessions. The registry is left alone: the reader removes the session afterwards.
void session_closed_emit(command::AppContext& app, std::string_view session_id, std::string_view reason);

// Reads of a session's recent output, for the coordination service. Positions count the bytes pushed
// since the session's ring was made (its first output), saturating at 2^64 - 1; the text is cleaned
// (clean_output_text.h) and decoded as UTF-8 with invalid sequences replaced by U+FFFD.
struct RingRead {
    std::string text;
    std::uint64_t position;  // the position after the newest byte, as of the read
    bool dropped;            // output after `since` had already left the ring
};

// The position after the newest byte; 0 for a session without output or a closed one.
std::uint64_t ring_position(std::string_view session_id);

// The output from position `since` on, as much of it as the ring still holds; nothing without a ring.
std::optional<RingRead> ring_read_since(std::string_view session_id, std::uint64_t since);

// The last `n` bytes of output the ring holds; nothing without a ring.
std::optional<std::string> ring_read_tail(std::string_view session_id, std::uint64_t n);

}  // namespace quorvane::session
