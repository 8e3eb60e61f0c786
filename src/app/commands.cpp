#include "app/commands.h"

#include <algorithm>

#include "app/command_line.h"
#include "app/context_menu.h"
#include "app/local_files.h"
#include "app/webhook.h"

namespace quorvane::app {
namespace {

constexpr auto optional = Presence::optional;

std::vector<Command> build_table() {
    std::vector<Command> table = {
        {"context_menu_installed", {}, InlineHandler{context_menu_installed}},
        {"list_local_dir", {{"path", ArgType::string}}, InlineHandler{list_local_dir}},
        {"local_drives", {}, InlineHandler{local_drives}},
        {"local_home", {}, InlineHandler{local_home}},
        {"local_home_dir", {}, InlineHandler{local_home}},
        {"local_list", {{"path", ArgType::string}}, InlineHandler{local_list}},
        {"local_mkdir", {{"path", ArgType::string}}, InlineHandler{local_mkdir}},
        {"local_rename", {{"from", ArgType::string}, {"to", ArgType::string}}, InlineHandler{local_rename}},
        {"local_special_dirs", {}, InlineHandler{local_special_dirs}},
        {"save_text_file", {{"path", ArgType::string}, {"contents", ArgType::string}}, InlineHandler{save_text_file}},
        {"send_webhook", {{"url", ArgType::string}, {"text", ArgType::string}, {"format", ArgType::string, optional}},
         TaskHandler{send_webhook}},
        {"set_context_menu", {{"enabled", ArgType::boolean}}, InlineHandler{set_context_menu}},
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
