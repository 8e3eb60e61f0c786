#include "procs/agents.h"

#include <algorithm>
#include <iterator>

namespace quorvane::procs {
namespace {

using namespace std::string_view_literals;

constexpr int max_search_depth = 5;
// A script an agent is started with comes before the agent's own arguments, well within this.
constexpr std::size_t max_command_line_bytes = 4096;
constexpr std::string_view agent_names[] = {"claude", "codex", "gemini"};
constexpr std::string_view interpreters[] = {"node", "nodejs", "bun", "deno", "python", "python3"};
// Options of the interpreters whose value is the next argument, which is then no script.
constexpr std::string_view value_options[] = {
    "-r",
    "--require",
    "--import",
    "--loader",
    "--experimental-loader",
    "-C",
    "--conditions",
    "-W",
    "-X",
};
// Options after which the program is given as code or read from the input: there is no script.
constexpr std::string_view code_options[] = {"-e", "--eval", "-p", "--print", "-c", "-"};

// The npm packages the agents come in, for scripts whose own file name is no agent's (cli.js).
constexpr struct {
    std::string_view package;
    std::string_view agent;
} agent_packages[] = {
    {"@anthropic-ai/claude-code", "claude"},
    {"@openai/codex", "codex"},
    {"@google/gemini-cli", "gemini"},
};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

std::optional<std::string> agent_named(const std::string& key) {
    if (is_one_of(key, agent_names)) return key;
    return std::nullopt;
}

// The package as a whole part of the path: after its start, a "/" or "npm:", and before its end,
// a "/" or an "@version".
std::optional<std::string> package_agent(std::string_view script) {
    for (const auto& [package, agent] : agent_packages) {
        for (std::size_t at = script.find(package); at != std::string_view::npos; at = script.find(package, at + 1)) {
            std::size_t end = at + package.size();
            bool starts = at == 0 || script[at - 1] == '/' || script[at - 1] == ':';
            bool ends = end == script.size() || script[end] == '/' || script[end] == '@';
            if (starts && ends) return std::string(agent);
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> arguments_of(std::string_view command_line) {
    std::vector<std::string_view> args;
    while (!command_line.empty()) {
        std::size_t end = command_line.find('\0');
        args.push_back(command_line.substr(0, end));
        if (end == std::string_view::npos) break;
        command_line.remove_prefix(end + 1);
    }
    return args;
}

// The script an interpreter (by its name key) runs, from its arguments.
std::optional<std::string_view> script_of(std::string_view interpreter, std::string_view command_line) {
    auto args = arguments_of(command_line);
    bool subcommand = interpreter == "bun" || interpreter == "deno";
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // What follows "--", and a module python runs with "-m", is the program however it is spelt.
        if (arg == "--"sv || arg == "-m"sv) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
        if (is_one_of(arg, code_options)) return std::nullopt;
        if (is_one_of(arg, value_options)) {
            ++i;
            continue;
        }
        if (arg.starts_with('-')) continue;
        if (subcommand && arg == "run"sv) {
            subcommand = false;
            continue;
        }
        return arg;
    }
    return std::nullopt;
}

std::vector<ProcessInfo> live_processes() {
    auto table = read_process_table();
    std::erase_if(table, [](const ProcessInfo& p) { return p.state == 'Z'; });
    return table;
}

}  // namespace

std::string agent_name_key(std::string_view name) {
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

bool is_interpreter(std::string_view image) { return is_one_of(agent_name_key(image), interpreters); }

std::optional<std::string> process_agent(std::string_view image, std::string_view command_line) {
    std::string key = agent_name_key(image);
    if (auto agent = agent_named(key)) return agent;
    if (!is_one_of(key, interpreters)) return std::nullopt;
    auto script = script_of(key, command_line);
    if (!script) return std::nullopt;
    if (auto agent = agent_named(agent_name_key(*script))) return agent;
    return package_agent(*script);
}

std::string live_command_line(pid_t pid) { return read_command_line(pid, max_command_line_bytes); }

ChildrenMap children_map(const std::vector<ProcessInfo>& table) {
    ChildrenMap children;
    for (const auto& p : table) children[p.ppid].push_back(&p);
    return children;
}

std::optional<std::string> find_pane_agent(const ChildrenMap& children, pid_t root, const CommandLineOf& command_line) {
    // Parent links can loop when ids are reused; the depth limit ends every path.
    std::vector<std::pair<pid_t, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [pid, depth] = stack.back();
        stack.pop_back();
        if (depth >= max_search_depth) continue;
        auto it = children.find(pid);
        if (it == children.end()) continue;
        for (const ProcessInfo* child : it->second) {
            // Only an interpreter's command line is read: the rest are known by their image.
            std::string_view image = child->name;
            if (auto agent = process_agent(image, is_interpreter(image) ? command_line(child->pid) : std::string())) {
                return agent;
            }
            stack.emplace_back(child->pid, depth + 1);
        }
    }
    return std::nullopt;
}

ProcessCache::ProcessCache(std::function<std::vector<ProcessInfo>()> read, Clock::time_point created)
    : read_(std::move(read)), last_read_(created - std::chrono::milliseconds(3000)) {}

ProcessCache& process_cache() {
    static ProcessCache cache(live_processes, ProcessCache::Clock::now());
    return cache;
}

}  // namespace quorvane::procs
