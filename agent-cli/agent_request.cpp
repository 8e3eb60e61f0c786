/*
 * Turns parsed options, or a request typed by hand, into the JSON sent to the application. Both
 * paths work on their arguments alone and add the sender, so the caller does the socket work
 * afterwards.
 */
#include "agent_request.h"

#include "util/json_parse.h"

namespace quorvane::agent_cli {
namespace {

void put_text(Json& request, const char* key, const std::string& value) {
    if (!value.empty()) request[key] = value;
}

}  // namespace

Json build_request(const RequestOptions& o, const std::string& from) {
    Json request = Json{{"op", o.op}, {"from", from}};
    put_text(request, "target", o.target);
    // For these three ops the key is present even when the text is empty, where put_text would
    // have left it out.
    if (o.op == "prompt" || o.op == "broadcast" || o.op == "notify") request["text"] = o.text;
    // A given 0 still counts: `--tail 0` sends "tail":0.
    if (o.tail) request["tail"] = *o.tail;
    if (o.only_new) request["new"] = true;
    put_text(request, "grep", o.grep);
    put_text(request, "state", o.state);
    if (o.timeout_ms) request["timeoutMs"] = *o.timeout_ms;
    put_text(request, "when", o.when);
    if (o.force) request["force"] = true;
    put_text(request, "to", o.to);
    put_text(request, "agent", o.agent);
    put_text(request, "cwd", o.cwd);
    put_text(request, "branch", o.branch);
    put_text(request, "remote", o.remote);
    put_text(request, "task", o.task);
    put_text(request, "name", o.name);
    if (o.no_wait) request["noWait"] = true;
    return request;
}

std::string raw_request_line(const std::string& text, const std::string& from) {
    auto value = util::parse_json(text);
    if (!value || !value->is_object()) return text;
    // Only the key's presence is tested, so a `from` that is empty or null stays as typed.
    if (!value->contains("from")) (*value)["from"] = from;
    return value->dump();
}

}  // namespace quorvane::agent_cli
