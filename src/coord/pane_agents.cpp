#include "coord/pane_agents.h"

#include "local/local.h"
#include "procs/agents.h"

namespace quorvane::coord {

command::Result pane_agents(const command::CallWith<PaneAgentsArgs>& call) {
    Json answer = Json::object();
    std::vector<std::pair<std::string, pid_t>> shells;
    for (const auto& id : call.args.session_ids) {
        if (auto pid = local::local_shell_pid(id)) shells.emplace_back(id, static_cast<pid_t>(*pid));
    }
    // Only panes that can have an agent make processes be read, and only their own trees where
    // the kernel lists each process's children: the whole table, read at each of the page's looks,
    // costs an idle window in proportion to every process on the machine.
    std::vector<std::pair<std::string, pid_t>> untold;
    for (const auto& [id, pid] : shells) {
        auto tree = procs::read_process_subtree(pid);
        if (!tree) {
            untold.emplace_back(id, pid);
            continue;
        }
        if (auto agent = procs::find_pane_agent(procs::children_map(*tree), pid, procs::live_command_line)) {
            answer[id] = *agent;
        }
    }
    if (untold.empty()) return answer;
    procs::process_cache().with_table(procs::ProcessCache::Clock::now(), [&](const std::vector<procs::ProcessInfo>& table) {
        const auto children = procs::children_map(table);
        for (const auto& [id, pid] : untold) {
            if (auto agent = procs::find_pane_agent(children, pid, procs::live_command_line)) answer[id] = *agent;
        }
    });
    return answer;
}

}  // namespace quorvane::coord
