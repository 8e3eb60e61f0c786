#include "app/commands.h"

#include <algorithm>

#include "app/command_line.h"

namespace quorvane::app {
namespace {

constexpr auto optional = Presence::optional;

std::vector<Command> build_table() {
    std::vector<Command> table = {
        {"take_initial_cwd", {}, InlineHandler{take_initial_cwd}},
    };
    std::sort(table.begin(), table.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return table;
}

}  // namespace

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = build_table();
    return table;
}

const Command* find_command(std::string_view name) {
    const auto& table = command_table();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const Command& c, std::string_view n) { return c.name < n; });
    if (it == table.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace quorvane::app
