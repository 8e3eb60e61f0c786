// Holds the dispatcher's table to the wire interface the page relies on: every command present must
// have exactly these argument keys, types, optionality and way of running.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/commands.h"

namespace quorvane::app {
namespace {

using command::ArgSpec;
using command::ArgType;
using command::Presence;

enum class Runs { inline_, task };

struct WireCommand {
    const char* args;  // "key:type" in the order taken; "?" marks "or null"; a record by its name
    Runs runs;
};

const std::map<std::string_view, WireCommand>& wire_commands() {
    static const std::map<std::string_view, WireCommand> table = {
        {"context_menu_installed", {"", Runs::inline_}},
        {"fetch_changelog", {"", Runs::inline_}},
        {"list_local_dir", {"path:string", Runs::inline_}},
        {"local_drives", {"", Runs::inline_}},
        {"local_home", {"", Runs::inline_}},
        {"local_home_dir", {"", Runs::inline_}},
        {"local_list", {"path:string", Runs::inline_}},
        {"local_mkdir", {"path:string", Runs::inline_}},
        {"local_rename", {"from:string to:string", Runs::inline_}},
        {"local_reveal", {"path:string", Runs::inline_}},
        {"local_shells", {"", Runs::inline_}},
        {"local_special_dirs", {"", Runs::inline_}},
        {"local_trash", {"path:string", Runs::task}},
        {"open_config", {"reveal:bool", Runs::inline_}},
        {"open_logs_dir", {"", Runs::inline_}},
        {"save_text_file", {"path:string contents:string", Runs::inline_}},
        {"send_webhook", {"url:string text:string format:string?", Runs::task}},
        {"set_context_menu", {"enabled:bool", Runs::inline_}},
        {"set_global_hotkey", {"accel:string?", Runs::inline_}},
        {"set_taskbar_badge", {"count:u32", Runs::inline_}},
        {"take_initial_cwd", {"", Runs::inline_}},
        {"ui_ready", {"", Runs::inline_}},

        {"config_path", {"", Runs::inline_}},
        {"delete_server", {"id:string", Runs::inline_}},
        {"import_ssh_config", {"", Runs::inline_}},
        {"load_config", {"", Runs::inline_}},
        {"save_folders", {"folders:strings", Runs::inline_}},
        {"save_projects", {"projects:Project[]", Runs::inline_}},
        {"save_server", {"server:Server", Runs::inline_}},
        {"save_server_order", {"ids:strings", Runs::inline_}},
        {"save_settings", {"settings:Settings", Runs::inline_}},
        {"save_snippets", {"snippets:Snippet[]", Runs::inline_}},

        {"scrollback_delete", {"id:string", Runs::inline_}},
        {"scrollback_gc", {"keep:strings", Runs::task}},
        {"scrollback_load", {"id:string", Runs::task}},
        {"scrollback_position", {"id:string session:string", Runs::task}},
        {"scrollback_save", {"id:string b64:string session:string? pos:u64? owner:string?", Runs::task}},
        {"scrollback_session", {"id:string owner:string", Runs::task}},
        {"session_is_daemon", {"sessionId:string", Runs::inline_}},
        {"session_log_active", {"sessionId:string", Runs::inline_}},
        {"session_log_toggle", {"sessionId:string title:string", Runs::inline_}},
        {"ssh_ack", {"sessionId:string bytes:u64", Runs::task}},
        {"ssh_disconnect", {"sessionId:string", Runs::task}},
        {"ssh_resize", {"sessionId:string cols:u32 rows:u32", Runs::task}},
        {"ssh_send", {"sessionId:string b64:string", Runs::task}},

        {"local_connect", {"params:LocalParams", Runs::task}},
        {"ssh_connect", {"params:ConnectParams", Runs::task}},

        {"copy_secret", {"fromId:string toId:string", Runs::inline_}},
        {"deploy_public_key", {"serverId:string keyPath:string", Runs::task}},
        {"export_bundle", {"path:string password:string includeKeys:bool", Runs::task}},
        {"forget_host_key", {"host:string port:u16", Runs::inline_}},
        {"generate_ssh_key", {"name:string comment:string passphrase:string", Runs::task}},
        {"has_secret", {"serverId:string", Runs::inline_}},
        {"import_bundle", {"path:string password:string", Runs::task}},
        {"set_secret", {"serverId:string secret:string", Runs::inline_}},
        {"trust_host_key", {"host:string port:u16 detail:string", Runs::inline_}},

        {"clear_paste_images", {"serverId:string?", Runs::task}},
        {"install_remote_bridge", {"serverId:string script:string", Runs::task}},
        {"open_sftp_window", {"serverId:string", Runs::task}},
        {"sftp_connect", {"serverId:string", Runs::task}},
        {"sftp_disconnect", {"id:string", Runs::task}},
        {"sftp_download", {"id:string remote:string local:string", Runs::task}},
        {"sftp_edit_open", {"id:string path:string", Runs::task}},
        {"sftp_list", {"id:string path:string", Runs::task}},
        {"sftp_mkdir", {"id:string path:string", Runs::task}},
        {"sftp_remove", {"id:string path:string isDir:bool", Runs::task}},
        {"sftp_rename", {"id:string from:string to:string", Runs::task}},
        {"sftp_set_cancel", {"id:string cancel:bool", Runs::task}},
        {"sftp_upload", {"id:string local:string remote:string", Runs::task}},
        {"upload_clipboard_image", {"serverId:string?", Runs::task}},
        {"upload_image_bytes", {"serverId:string? b64:string ext:string", Runs::task}},
        {"upload_local_image", {"serverId:string? path:string", Runs::task}},

        {"daemon_close", {"sessionId:string", Runs::task}},
        {"daemon_sessions", {"", Runs::task}},
        {"local_reattach", {"sessionId:string since:u64?", Runs::task}},

        {"coord_approved", {"reqId:string decision:string", Runs::task}},
        {"coord_bridge_key", {"sessionId:string id:string", Runs::task}},
        {"coord_dispatch", {"sessionId:string id:string body:string mac:string", Runs::task}},
        {"coord_forget", {"sessionId:string", Runs::task}},
        {"coord_is_enabled", {"", Runs::inline_}},
        {"coord_reply_file", {"serverId:string id:string ok:bool text:string", Runs::task}},
        {"coord_reset", {"", Runs::task}},
        {"coord_set_approve", {"required:bool", Runs::inline_}},
        {"coord_set_enabled", {"enabled:bool", Runs::inline_}},
        {"coord_set_servers", {"servers:ServerMeta[]", Runs::task}},
        {"coord_spawned", {"reqId:string sessionId:string", Runs::task}},
        {"coord_update", {"sessionId:string name:string cwd:string agentState:string kind:string tui:bool "
                          "serverId:string? allowOverride:bool?", Runs::task}},
        {"pane_agents", {"sessionIds:strings", Runs::inline_}},

        {"agent_plans", {"", Runs::task}},
        {"claude_sessions_local", {"", Runs::task}},
        {"claude_sessions_remote", {"serverId:string", Runs::task}},
        {"plan_usage", {"", Runs::task}},
        {"session_log_local", {"path:string", Runs::task}},
        {"session_log_remote", {"serverId:string path:string", Runs::task}},
        {"usage_remote", {"serverId:string projects:strings?", Runs::task}},
        {"usage_report", {"projects:strings", Runs::task}},
        {"worktree_probe", {"path:string serverId:string?", Runs::task}},
        {"plugin:updater|check", {"timeout:u64?", Runs::task}},
        {"plugin:updater|download_and_install", {"version:string", Runs::task}},
        {"plugin:process|restart", {"", Runs::task}},
    };
    return table;
}

std::string type_word(const ArgSpec& spec) {
    switch (spec.type) {
        case ArgType::string:
        case ArgType::path: return "string";
        case ArgType::boolean: return "bool";
        case ArgType::u16: return "u16";
        case ArgType::u32: return "u32";
        case ArgType::u64: return "u64";
        case ArgType::string_list: return "strings";
        case ArgType::record: return std::string(spec.record_name);
    }
    return "?";
}

std::string describe(const std::vector<ArgSpec>& specs) {
    std::ostringstream out;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (i) out << ' ';
        out << specs[i].key << ':' << type_word(specs[i]) << (specs[i].presence == Presence::optional ? "?" : "");
    }
    return out.str();
}

TEST(CommandTable, TheWireInterfaceListsOneHundredCommands) {
    std::size_t inline_count = 0;
    for (const auto& [name, wire] : wire_commands()) inline_count += wire.runs == Runs::inline_;
    EXPECT_EQ(wire_commands().size(), 100u);
    EXPECT_EQ(inline_count, 43u);
}

TEST(CommandTable, EveryCommandMatchesItsWireForm) {
    for (const auto& command : command_table()) {
        SCOPED_TRACE(std::string(command.name));
        auto it = wire_commands().find(command.name);
        ASSERT_NE(it, wire_commands().end()) << "not a command of the page's interface";
        EXPECT_EQ(describe(command.args), it->second.args);
        EXPECT_EQ(command.runs_inline(), it->second.runs == Runs::inline_);
        for (const auto& spec : command.args) {
            EXPECT_EQ(spec.type == ArgType::record, spec.read_record != nullptr) << spec.key;
        }
    }
}

TEST(CommandTable, RemotePathsOfTheSftpCommandsRefuseANul) {
    const std::string with_nul("/srv/a.txt\0.bak", 15);
    struct Case {
        const char* command;
        const char* key;
    };
    const Case cases[] = {
        {"sftp_list", "path"},   {"sftp_mkdir", "path"},     {"sftp_remove", "path"},  {"sftp_rename", "from"},
        {"sftp_rename", "to"},   {"sftp_download", "remote"}, {"sftp_download", "local"}, {"sftp_upload", "remote"},
        {"sftp_upload", "local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.key);
        const auto* found = find_command(c.command);
        ASSERT_NE(found, nullptr);
        Json args = {{"id", "x"}, {"path", "/p"}, {"from", "/f"}, {"to", "/t"}, {"remote", "/r"}, {"local", "/l"}, {"isDir", false}};
        args[c.key] = with_nul;
        auto taken = command::take_args(c.command, found->args, {args});
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error(), "invalid args `" + std::string(c.key) + "` for command `" + c.command +
                                     "`: a path may not hold a NUL character");
    }
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    ASSERT_NE(find_command("take_initial_cwd"), nullptr);
    for (const char* name : {"Take_initial_cwd", "take_initial_cwd ", "take_initial_cw", "", "take_initial_cwdd"}) {
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
    }
}

}  // namespace
}  // namespace quorvane::app
