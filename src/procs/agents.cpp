#include "procs/agents.h"

namespace quorvane::procs {
namespace {

constexpr int max_search_depth = 5;
const char* const agent_names[] = {"claude", "codex", "gemini"};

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

ChildrenMap children_map(const std::vector<ProcessInfo>& table) {
    ChildrenMap children;
    for (const auto& p : table) children[p.ppid].push_back(&p);
    return children;
}

std::optional<std::string> find_pane_agent(const ChildrenMap& children, pid_t root) {
    // Parent links can loop when ids are reused; the depth limit ends every path.
    std::vector<std::pair<pid_t, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [pid, depth] = stack.back();
        stack.pop_back();
        if (depth >= max_search_depth) continue;
        auto it = children.find(pid);
        if (it == children.end()) continue;
        for (const ProcessInfo* child : it->second) {
            std::string key = agent_name_key(child->name);
            for (const char* agent : agent_names) {
                if (key == agent) return key;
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
