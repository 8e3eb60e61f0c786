// quorvane-agent: what agents in local panes run to reach the other panes through the application.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "agent_path/agent_socket_path.h"
#include "agent_request.h"
#include "coord/coord_json.h"
#include "coord/reply_text.h"
#include "socket_exchange.h"
#include "util/json_parse.h"

namespace {

using quorvane::Json;
using quorvane::agent_cli::RequestOptions;

// The exit statuses a calling script can test: 0 for an ok reply or for help, 1 when a reply came
// but is not ok, 2 when no reply was had or the command line did not parse.
constexpr int exit_ok = 0;
constexpr int exit_refused = 1;
constexpr int exit_unreachable = 2;

// An unset variable reads the same as an empty one, and the null from getenv never reaches the
// std::string constructor.
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "-" stands for the whole of standard input.
void take_stdin(std::string& text) {
    // Only a lone "-" matches. Nothing is trimmed from what is read, so the final newline of piped
    // input stays in the text.
    if (text != "-") return;
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

int print_reply(const std::string& op, const std::string& line, bool as_json) {
    auto reply = quorvane::util::parse_json(line);
    // A line that does not parse becomes a null value, so the ok test and the rendering still have
    // a value to work on. With --json the line itself is printed, parsed or not.
    Json value = reply ? *reply : Json();
    const bool ok = quorvane::coord::reply_ok(value);
    std::string text = as_json ? line : quorvane::coord::render_coord_reply(op, value);
    // The JSON line is for programs, so it always goes to standard output.
    std::fprintf(ok || as_json ? stdout : stderr, "%s\n", text.c_str());
    // The status follows the reply even with --json: a refusal then goes to standard output and
    // still exits 1.
    return ok ? exit_ok : exit_refused;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reach the other panes of Quorvane from an agent in a local pane."};
    // Exactly one subcommand must be given. The `get_subcommands().front()` below relies on this,
    // as it would have nothing to return otherwise.
    app.require_subcommand(1);
    bool as_json = false;
    // The flag belongs to the top-level app, so it goes before the subcommand, as in
    // `quorvane-agent --json list`.
    app.add_flag("--json", as_json, "print the reply as the JSON line the application sent");
    // The subcommands share this one object, and several bind the same member, such as `target` or
    // `text`. They cannot clash, because one run parses one subcommand.
    RequestOptions o;
    std::string raw;

    app.add_subcommand("ping", "check that the application answers and whether coordination is on");
    app.add_subcommand("whoami", "show this pane as the application knows it");
    app.add_subcommand("list", "list the panes this pane may address");
    app.add_subcommand("servers", "list the saved servers");

    auto* read = app.add_subcommand("read", "read a pane's recent output");
    read->add_option("target", o.target, "the pane, by name or session id")->required();
    // The default in the help text is not set here. Without --tail the optional stays empty and
    // the request carries no `tail`; `--timeout-ms` works the same way.
    read->add_option("--tail", o.tail, "bytes of recent output to read (default 4000)");
    read->add_flag("--new", o.only_new, "only what arrived since this pane's last --new read");
    read->add_option("--grep", o.grep, "only the lines that match this regular expression");

    auto* wait = app.add_subcommand("wait", "wait until a pane's agent reaches a state");
    wait->add_option("target", o.target, "the pane")->required();
    wait->add_option("--state", o.state, "the state to wait for (default done; \"ready\" for a prompt)");
    wait->add_option("--timeout-ms", o.timeout_ms, "give up after this many milliseconds (default 600000)");

    auto* prompt = app.add_subcommand("prompt", "type a prompt into a pane");
    prompt->add_option("target", o.target, "the pane")->required();
    prompt->add_option("text", o.text, "the prompt, or - to read it from standard input")->required();
    prompt->add_option("--when", o.when, "now, ready (wait until it is ready) or done (queue until it is done)");
    prompt->add_flag("--force", o.force, "type it even when the pane is not ready");

    auto* broadcast = app.add_subcommand("broadcast", "type one prompt into every ready pane");
    broadcast->add_option("text", o.text, "the prompt, or - to read it from standard input")->required();
    broadcast->add_option("--to", o.to, "only panes whose name matches this regular expression");

    auto* spawn = app.add_subcommand("spawn", "open a new agent pane");
    spawn->add_option("--agent", o.agent, "the agent program to start");
    spawn->add_option("--cwd", o.cwd, "the folder to start it in");
    spawn->add_option("--branch", o.branch, "a branch for the new pane's worktree");
    spawn->add_option("--remote", o.remote, "a saved server to open it on");
    spawn->add_option("--task", o.task, "the first task, or - to read it from standard input");
    spawn->add_option("--name", o.name, "the new pane's name");
    spawn->add_flag("--no-wait", o.no_wait, "answer once the pane is open, without waiting for it to be ready");

    auto* close = app.add_subcommand("close", "close a pane");
    close->add_option("target", o.target, "the pane")->required();

    auto* notify = app.add_subcommand("notify", "show the user a notice");
    notify->add_option("text", o.text, "the notice, or - to read it from standard input")->required();

    auto* raw_command = app.add_subcommand("raw", "send one request line as it is");
    raw_command->add_option("request", raw, "the request JSON, or - to read it from standard input")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by throwing too, with code 0, so help also lands here and must
        // still exit 0. Other codes, such as 106 for a missing required argument, become 2, so
        // they cannot be taken for a refusal by the application.
        int code = app.exit(e);
        return code == 0 ? exit_ok : exit_unreachable;
    }

    // Outside a pane that sets the variable this is empty, and the request then carries an empty
    // `from`.
    const std::string from = env_text("QUORVANE_SESSION");
    std::string line;
    std::string op;
    if (raw_command->parsed()) {
        // Standard input has to be read before the line is built, or the bare "-" would be sent as
        // the request.
        take_stdin(raw);
        line = quorvane::agent_cli::raw_request_line(raw, from);
        // The op is read back from the finished line only to choose how the reply is rendered.
        // Text that is not JSON gives a null value here and is still sent.
        op = quorvane::coord::json_get_str(quorvane::util::parse_json(line).value_or(Json()), "op");
    } else {
        op = app.get_subcommands().front()->get_name();
        o.op = op;
        // No subcommand takes both a text and a task, so at most one of these calls reads standard
        // input.
        take_stdin(o.text);
        take_stdin(o.task);
        // `dump()` without an indent writes newlines inside strings as \n, so a prompt of several
        // lines still makes the single line that the exchange needs.
        line = quorvane::agent_cli::build_request(o, from).dump();
    }

    auto reply = quorvane::agent_cli::exchange_line(quorvane::agent_path::agent_socket_path(), line);
    if (!reply) {
        std::fprintf(stderr, "quorvane-agent: %s\n", reply.error().c_str());
        return exit_unreachable;
    }
    return print_reply(op, *reply, as_json);
}
