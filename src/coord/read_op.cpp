/*
 * Answers a read request: it resolves the target, takes either the tail of the pane's output or
 * what came since the asker's last read, and then optionally keeps only matching lines. The marks
 * in `read_cursors`, one for each pair of asker and pane, are the only shared state changed here,
 * and plain tail reads leave them alone.
 */
#include "coord/coord_json.h"
#include "coord/detail/ops.h"
#include "coord/detail/pattern.h"
#include "coord/detail/request_members.h"
#include "coord/pane_targets.h"
#include "session/output_path.h"

namespace quorvane::coord::detail {
namespace {

constexpr std::uint64_t default_tail_bytes = 4000;

// `dropped` can become true only in a read from a mark; a tail read leaves it false.
struct Output {
    std::string text;
    bool dropped = false;
};

// What arrived since this asker's mark on this pane; the first read only sets the mark.
Output read_new(CoordState& state, const std::string& key, const std::string& session_id) {
    // The mark is copied out, so the cursors are not held while the ring is read.
    auto mark = state.read_cursors.with([&](const auto& marks) -> std::optional<std::uint64_t> {
        auto it = marks.find(key);
        if (it == marks.end()) return std::nullopt;
        return it->second;
    });
    if (!mark) {
        std::uint64_t now = session::ring_position(session_id);
        state.read_cursors.with([&](auto& marks) { marks[key] = now; });
        return {};
    }
    auto read = session::ring_read_since(session_id, *mark);
    // A failed read leaves the mark in place, so a later read starts from the same point.
    if (!read) return {};
    // The new mark comes with the text itself; asking the ring for its position again could skip
    // output that arrived in between.
    state.read_cursors.with([&](auto& marks) { marks[key] = read->position; });
    return {std::move(read->text), read->dropped};
}

// The lines of `text` the pattern finds a match in, CR of CRLF endings removed, joined with LF.
std::string matching_lines(const std::string& text, const Pattern& pattern) {
    std::string out;
    bool any = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::string_view line(text.data() + start, end - start);
        // Only a CR before an LF goes: `a\r\nb\r` yields the lines `a` and `b\r`.
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (pattern.found_in(line)) {
            // `any` and not `out.empty()`, since a matching blank line leaves `out` empty yet
            // still needs a separator after it.
            if (any) out += '\n';
            out.append(line);
            any = true;
        }
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return out;
}

}  // namespace

boost::asio::awaitable<Json> read_op(CoordState& state, const Json& request, const std::string& from) {
    const std::uint64_t tail = unsigned_member(request, "tail").value_or(default_tail_bytes);
    const bool only_new = flag_member(request, "new");
    const std::string grep = json_get_str(request, "grep");
    auto pane = resolve_coord_target(state, from, json_get_str(request, "target"));
    if (!pane) co_return error_reply(pane.error());

    Output output;
    if (only_new) {
        // The newline keeps the two ids apart: `a` with `bc` and `ab` with `c` give different
        // keys.
        output = read_new(state, json_get_str(request, "from") + "\n" + pane->session_id, pane->session_id);
    } else {
        output.text = session::ring_read_tail(pane->session_id, tail).value_or("");
    }
    if (!grep.empty()) {
        auto pattern = Pattern::compile(grep);
        if (!pattern) co_return error_reply("bad --grep: " + pattern.error());
        output.text = matching_lines(output.text, *pattern);
    }
    co_return Json{{"dropped", output.dropped}, {"name", pane->name}, {"ok", true}, {"output", std::move(output.text)}, {"state", pane->state}};
}

}  // namespace quorvane::coord::detail
