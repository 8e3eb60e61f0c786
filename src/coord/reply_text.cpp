/*
 * Turns a reply's JSON into the text an agent reads. render_coord_reply deals with failures first
 * and then picks a form by op; the two tables share lines_of and differ only in their row
 * function. Members that are missing or of the wrong type are tolerated by the helpers here, which
 * give false or empty text instead of throwing.
 */
#include "coord/reply_text.h"

#include <vector>

#include "coord/coord_json.h"
#include "util/utf8.h"

namespace quorvane::coord {
namespace {

bool flag(const Json& value, const char* key) {
    auto it = value.find(key);
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

// Not the opposite of `flag`: both give false for a missing or non-boolean member. A spawn reply
// without `ready` therefore gets no note about still starting.
bool flag_is_false(const Json& value, const char* key) {
    auto it = value.find(key);
    return it != value.end() && it->is_boolean() && !it->get<bool>();
}

// `text` followed by blanks up to `width` characters; a longer text is kept whole.
std::string padded(const std::string& text, std::size_t width) {
    // Width counts characters, not bytes, so accented names still line up.
    std::size_t chars = util::utf8_length(text);
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

std::string first_chars(const std::string& text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so the cut falls before a whole character: two
        // characters of `aéb` end at byte 3, giving `aé`.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == count) return text.substr(0, i);
    }
    return text;
}

// The separator goes before each row but the first, so there is no LF at the end; anything but an
// array gives empty text.
std::string lines_of(const Json& list, std::string (*line)(const Json&)) {
    std::string out;
    if (!list.is_array()) return out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += '\n';
        out += line(list[i]);
    }
    return out;
}

std::string pane_line(const Json& pane) {
    // The id is cut to 8 characters in a column of 9. This is for display only:
    // resolve_coord_target compares the whole id. A name longer than 16 characters pushes the rest
    // of its row to the right.
    return padded(json_get_str(pane, "name"), 16) + " " + padded(json_get_str(pane, "state"), 8) + " " +
           padded(first_chars(json_get_str(pane, "sessionId"), 8), 9) + " " + json_get_str(pane, "cwd");
}

std::string server_line(const Json& server) {
    return padded(json_get_str(server, "name"), 18) + " " + padded(json_get_str(server, "kind"), 8) + " " +
           json_get_str(server, "cwd");
}

const Json& member(const Json& reply, const char* key) {
    // Static, so the returned reference stays valid when the member is missing; lines_of then
    // renders the null as empty text. Otherwise the reference points into `reply` and must not
    // outlive it.
    static const Json none;
    auto it = reply.find(key);
    return it == reply.end() ? none : *it;
}

std::string whoami_text(const Json& reply) {
    std::string name = json_get_str(reply, "name"), id = json_get_str(reply, "sessionId"),
                cwd = json_get_str(reply, "cwd");
    std::string out = name.empty() ? id : name + " (" + id + ")";
    if (!cwd.empty()) out += "  " + cwd;
    // A missing `allowed` reads as not taking part.
    if (!flag(reply, "allowed")) out += "  — not taking part in coordination";
    return out;
}

std::string broadcast_text(const Json& reply) {
    std::string out = "sent to: " + join_text_array(reply, "sent");
    // The skipped and failed lines appear only when they have names to show.
    if (auto skipped = join_text_array(reply, "skipped"); !skipped.empty()) out += "\nnot ready, skipped: " + skipped;
    if (auto failed = join_text_array(reply, "failed"); !failed.empty()) out += "\nfailed: " + failed;
    return out;
}

}  // namespace

std::string join_text_array(const Json& value, std::string_view key) {
    std::string out;
    if (!value.is_object()) return out;
    auto it = value.find(std::string(key));
    if (it == value.end() || !it->is_array()) return out;
    for (const auto& e : *it) {
        if (!e.is_string()) continue;
        if (!out.empty()) out += ", ";
        out += e.get<std::string>();
    }
    return out;
}

std::string render_pane_lines(const Json& panes) { return lines_of(panes, pane_line); }
std::string render_server_lines(const Json& servers) { return lines_of(servers, server_line); }

std::string render_coord_reply(std::string_view op, const Json& reply) {
    // Before any op, so a failed reply never reads as success, such as `sent` or `closed`.
    if (!reply_ok(reply)) {
        std::string error = json_get_str(reply, "error");
        return error.empty() ? "failed" : error;
    }
    if (op == "ping") return flag(reply, "enabled") ? "ok — coordination enabled" : "ok — coordination is OFF in Settings";
    if (op == "list") return render_pane_lines(member(reply, "panes"));
    if (op == "servers") return render_server_lines(member(reply, "servers"));
    if (op == "read") {
        std::string output = json_get_str(reply, "output");
        // The notice stands on its own line ahead of the output, so the agent knows of the gap
        // before it reads on.
        return flag(reply, "dropped") ? "[Quorvane] some output scrolled out before this read\n" + output : output;
    }
    if (op == "wait") {
        std::string state = json_get_str(reply, "state");
        return state.empty() ? "ok" : state;
    }
    if (op == "prompt") return flag(reply, "queued") ? "queued" : "sent";
    if (op == "spawn") {
        std::string label = json_get_str(reply, "name");
        if (label.empty()) label = json_get_str(reply, "sessionId");
        return "spawned " + label + (flag_is_false(reply, "ready") ? " — still starting, not ready for a prompt yet" : "");
    }
    if (op == "close") {
        std::string name = json_get_str(reply, "name");
        return "closed " + (name.empty() ? std::string("pane") : name);
    }
    if (op == "whoami") return whoami_text(reply);
    if (op == "broadcast") return broadcast_text(reply);
    // Reached by ops without a text of their own, such as `notify`.
    return "ok";
}

}  // namespace quorvane::coord
