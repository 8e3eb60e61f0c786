#include "app/commands.h"

#include <algorithm>

#include "app/changelog.h"
#include "app/command_line.h"
#include "app/context_menu.h"
#include "app/desktop_commands.h"
#include "app/local_files.h"
#include "app/open_folders.h"
#include "app/ready_windows.h"
#include "app/settings_command.h"
#include "app/webhook.h"
#include "config/commands.h"
#include "config/store_commands.h"
#include "coord/coord_commands.h"
#include "coord/dispatch.h"
#include "coord/pane_agents.h"
#include "coord/pane_registration.h"
#include "coord/spawn_commands.h"
#include "daemon/daemon_commands.h"
#include "insight/insight_commands.h"
#include "key_deploy/deploy_command.h"
#include "keys/bundle_commands.h"
#include "keys/host_key_commands.h"
#include "keys/key_commands.h"
#include "local/local.h"
#include "local/shell_list.h"
#include "scrollback/scrollback_commands.h"
#include "secrets/secret_commands.h"
#include "session/session_commands.h"
#include "sftp/bridge_install.h"
#include "sftp/edit_in_place.h"
#include "sftp/paste_images.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_window.h"
#include "ssh/connect_params.h"
#include "ssh/ssh_commands.h"
#include "update/restart.h"
#include "update/update_commands.h"

namespace quorvane::app {
namespace {

using command::ArgType;
using command::Command;
using command::InlineHandler;
using command::Presence;
using command::TaskHandler;

constexpr auto optional = Presence::optional;
// A session's input, resizes, acknowledgements and close take effect in the order they were sent.
constexpr std::string_view in_session_order = "sessionId";

std::vector<Command> build_table() {
    std::vector<Command> table = {
        {"context_menu_installed", {}, InlineHandler{context_menu_installed}},
        {"list_local_dir", {{"path", ArgType::path}}, InlineHandler{list_local_dir}},
        {"local_drives", {}, InlineHandler{local_drives}},
        {"local_home", {}, InlineHandler{local_home}},
        {"local_home_dir", {}, InlineHandler{local_home}},
        {"local_list", {{"path", ArgType::path}}, InlineHandler{local_list}},
        {"local_mkdir", {{"path", ArgType::path}}, InlineHandler{local_mkdir}},
        {"local_shells", {}, InlineHandler{local::local_shells}},
        {"local_rename", {{"from", ArgType::path}, {"to", ArgType::path}}, InlineHandler{local_rename}},
        {"local_reveal", {{"path", ArgType::path}}, InlineHandler{local_reveal}},
        {"local_special_dirs", {}, InlineHandler{local_special_dirs}},
        {"local_trash", {{"path", ArgType::path}}, TaskHandler{local_trash}},
        {"open_config", {{"reveal", ArgType::boolean}}, InlineHandler{open_config}},
        {"open_logs_dir", {}, InlineHandler{open_logs_dir}},
        {"save_text_file", {{"path", ArgType::path}, {"contents", ArgType::string}}, InlineHandler{save_text_file}},
        {"send_webhook", {{"url", ArgType::string}, {"text", ArgType::string}, {"format", ArgType::string, optional}},
         TaskHandler{send_webhook}},
        {"set_context_menu", {{"enabled", ArgType::boolean}}, InlineHandler{set_context_menu}},
        {"set_global_hotkey", {{"accel", ArgType::string, optional}}, InlineHandler{set_global_hotkey}},
        {"set_taskbar_badge", {{"count", ArgType::u32}}, InlineHandler{set_taskbar_badge}},
        {"take_initial_cwd", {}, InlineHandler{take_initial_cwd}},
        {"ssh_send", {{"sessionId", ArgType::string}, {"b64", ArgType::string}}, TaskHandler{session::ssh_send}, in_session_order},
        {"ssh_ack", {{"sessionId", ArgType::string}, {"bytes", ArgType::u64}}, TaskHandler{session::ssh_ack}, in_session_order},
        {"ssh_resize", {{"sessionId", ArgType::string}, {"cols", ArgType::u32}, {"rows", ArgType::u32}}, TaskHandler{session::ssh_resize}, in_session_order},
        {"ssh_disconnect", {{"sessionId", ArgType::string}}, TaskHandler{session::ssh_disconnect}, in_session_order},
        {"local_connect", {{"params", ArgType::record, Presence::required, local::read_local_params, "LocalParams"}}, TaskHandler{local::local_connect}},
        {"ssh_connect", {{"params", ArgType::record, Presence::required, ssh::read_connect_params_arg, "ConnectParams"}}, TaskHandler{ssh::ssh_connect}},
        {"sftp_connect", {{"serverId", ArgType::string}}, TaskHandler{sftp::sftp_connect}},
        {"sftp_disconnect", {{"id", ArgType::string}}, TaskHandler{sftp::sftp_disconnect}},
        {"sftp_set_cancel", {{"id", ArgType::string}, {"cancel", ArgType::boolean}}, TaskHandler{sftp::sftp_set_cancel}},
        {"sftp_list", {{"id", ArgType::string}, {"path", ArgType::path}}, TaskHandler{sftp::sftp_list}},
        {"sftp_rename", {{"id", ArgType::string}, {"from", ArgType::path}, {"to", ArgType::path}}, TaskHandler{sftp::sftp_rename}},
        {"sftp_mkdir", {{"id", ArgType::string}, {"path", ArgType::path}}, TaskHandler{sftp::sftp_mkdir}},
        {"sftp_remove", {{"id", ArgType::string}, {"path", ArgType::path}, {"isDir", ArgType::boolean}}, TaskHandler{sftp::sftp_remove}},
        {"sftp_download", {{"id", ArgType::string}, {"remote", ArgType::path}, {"local", ArgType::path}}, TaskHandler{sftp::sftp_download}},
        {"sftp_upload", {{"id", ArgType::string}, {"local", ArgType::path}, {"remote", ArgType::path}}, TaskHandler{sftp::sftp_upload}},
        {"sftp_edit_open", {{"id", ArgType::string}, {"path", ArgType::path}}, TaskHandler{sftp::sftp_edit_open}},
        {"open_sftp_window", {{"serverId", ArgType::string}}, TaskHandler{sftp::open_sftp_window}},
        {"install_remote_bridge", {{"serverId", ArgType::string}, {"script", ArgType::string}}, TaskHandler{sftp::install_remote_bridge}},
        {"clear_paste_images", {{"serverId", ArgType::string, optional}}, TaskHandler{sftp::clear_paste_images}},
        {"upload_clipboard_image", {{"serverId", ArgType::string, optional}}, TaskHandler{sftp::upload_clipboard_image}},
        {"upload_image_bytes", {{"serverId", ArgType::string, optional}, {"b64", ArgType::string}, {"ext", ArgType::string}},
         TaskHandler{sftp::upload_image_bytes}},
        {"upload_local_image", {{"serverId", ArgType::string, optional}, {"path", ArgType::path}}, TaskHandler{sftp::upload_local_image}},
        {"session_is_daemon", {{"sessionId", ArgType::string}}, InlineHandler{session::session_is_daemon}},
        {"daemon_close", {{"sessionId", ArgType::string}}, TaskHandler{daemon::daemon_close}},
        {"daemon_sessions", {}, TaskHandler{daemon::daemon_sessions}},
        {"local_reattach", {{"sessionId", ArgType::string}, {"since", ArgType::u64, optional}}, TaskHandler{daemon::local_reattach}},
        {"session_log_toggle", {{"sessionId", ArgType::string}, {"title", ArgType::string}}, InlineHandler{session::session_log_toggle}},
        {"session_log_active", {{"sessionId", ArgType::string}}, InlineHandler{session::session_log_active}},
        {"scrollback_save", {{"id", ArgType::string}, {"b64", ArgType::string}, {"session", ArgType::string, optional}, {"pos", ArgType::u64, optional}, {"owner", ArgType::string, optional}}, TaskHandler{scrollback::scrollback_save}},
        {"scrollback_load", {{"id", ArgType::string}}, TaskHandler{scrollback::scrollback_load}},
        {"scrollback_position", {{"id", ArgType::string}, {"session", ArgType::string}}, TaskHandler{scrollback::scrollback_position}},
        {"scrollback_session", {{"id", ArgType::string}, {"owner", ArgType::string}}, TaskHandler{scrollback::scrollback_session}},
        {"scrollback_gc", {{"keep", ArgType::string_list}}, TaskHandler{scrollback::scrollback_gc}},
        {"scrollback_delete", {{"id", ArgType::string}}, InlineHandler{scrollback::scrollback_delete}},
        {"usage_report", {{"projects", ArgType::string_list}}, TaskHandler{insight::usage_report}},
        {"plan_usage", {}, TaskHandler{insight::plan_usage}},
        {"agent_plans", {}, TaskHandler{insight::agent_plans}},
        {"claude_sessions_local", {}, TaskHandler{insight::claude_sessions_local}},
        {"session_log_local", {{"path", ArgType::path}}, TaskHandler{insight::session_log_local}},
        {"usage_remote", {{"serverId", ArgType::string}, {"projects", ArgType::string_list, optional}}, TaskHandler{insight::usage_remote}},
        {"claude_sessions_remote", {{"serverId", ArgType::string}}, TaskHandler{insight::claude_sessions_remote}},
        {"session_log_remote", {{"serverId", ArgType::string}, {"path", ArgType::path}}, TaskHandler{insight::session_log_remote}},
        // The page's updater and restart plugin calls; the capability check in plugin_commands.cpp lets them through to here.
        {"plugin:updater|check", {{"timeout", ArgType::u64, optional}}, TaskHandler{update::updater_check}},
        {"plugin:updater|download_and_install", {{"version", ArgType::string}},
         TaskHandler{update::updater_download_and_install}},
        {"plugin:process|restart", {}, TaskHandler{update::process_restart}},
        {"worktree_probe", {{"path", ArgType::path}, {"serverId", ArgType::string, optional}}, TaskHandler{insight::worktree_probe}},

        {"config_path", {}, InlineHandler{config::config_path}},
        {"delete_server", {{"id", ArgType::string}}, InlineHandler{config::delete_server}},
        {"import_ssh_config", {}, InlineHandler{config::import_ssh_config}},
        {"load_config", {}, InlineHandler{config::load_config}},
        {"forget_host_key", {{"host", ArgType::string}, {"port", ArgType::u16}}, InlineHandler{keys::forget_host_key}},
        {"trust_host_key", {{"host", ArgType::string}, {"port", ArgType::u16}, {"detail", ArgType::string}},
         InlineHandler{keys::trust_host_key}},
        {"fetch_changelog", {}, InlineHandler{fetch_changelog}},
        {"ui_ready", {}, InlineHandler{ui_ready}},
        {"save_folders", {{"folders", ArgType::string_list}}, InlineHandler{config::save_folders}},
        {"save_projects", {{"projects", ArgType::record, Presence::required, config::read_project_list_arg, "Project[]"}},
         InlineHandler{config::save_projects}},
        {"save_server", {{"server", ArgType::record, Presence::required, config::read_server_arg, "Server"}},
         InlineHandler{config::save_server}},
        {"save_server_order", {{"ids", ArgType::string_list}}, InlineHandler{config::save_server_order}},
        {"save_settings", {{"settings", ArgType::record, Presence::required, config::read_settings_arg, "Settings"}},
         InlineHandler{config::save_settings}},
        {"save_snippets", {{"snippets", ArgType::record, Presence::required, config::read_snippet_list_arg, "Snippet[]"}},
         InlineHandler{config::save_snippets}},

        {"copy_secret", {{"fromId", ArgType::string}, {"toId", ArgType::string}}, InlineHandler{keys::copy_secret}},
        {"has_secret", {{"serverId", ArgType::string}}, InlineHandler{keys::has_secret}},
        {"set_secret", {{"serverId", ArgType::string}, {"secret", ArgType::string}}, InlineHandler{keys::set_secret}},
        {"export_bundle", {{"path", ArgType::path}, {"password", ArgType::string}, {"includeKeys", ArgType::boolean}},
         TaskHandler{keys::export_bundle}},
        {"import_bundle", {{"path", ArgType::path}, {"password", ArgType::string}}, TaskHandler{keys::import_bundle}},
        {"coord_is_enabled", {}, InlineHandler{coord::coord_is_enabled}},
        {"coord_set_enabled", {{"enabled", ArgType::boolean}}, InlineHandler{coord::coord_set_enabled}},
        {"coord_set_approve", {{"required", ArgType::boolean}}, InlineHandler{coord::coord_set_approve}},
        {"coord_set_servers", {{"servers", ArgType::record, Presence::required, coord::read_server_meta_list_arg, "ServerMeta[]"}},
         TaskHandler{coord::coord_set_servers}},
        {"coord_reset", {}, TaskHandler{coord::coord_reset}},
        {"coord_forget", {{"sessionId", ArgType::string}}, TaskHandler{coord::coord_forget}},
        {"coord_approved", {{"reqId", ArgType::string}, {"decision", ArgType::string}}, TaskHandler{coord::coord_approved}},
        {"coord_spawned", {{"reqId", ArgType::string}, {"sessionId", ArgType::string}}, TaskHandler{coord::coord_spawned}},
        {"coord_update",
         {{"sessionId", ArgType::string}, {"name", ArgType::string}, {"cwd", ArgType::string}, {"agentState", ArgType::string},
          {"kind", ArgType::string}, {"tui", ArgType::boolean}, {"serverId", ArgType::string, Presence::optional},
          {"allowOverride", ArgType::boolean, Presence::optional}},
         TaskHandler{coord::coord_update}},
        {"coord_bridge_key", {{"sessionId", ArgType::string}, {"id", ArgType::string}}, TaskHandler{coord::coord_bridge_key}},
        {"coord_dispatch",
         {{"sessionId", ArgType::string}, {"id", ArgType::string}, {"body", ArgType::string}, {"mac", ArgType::string}},
         TaskHandler{coord::coord_dispatch}},
        {"coord_reply_file",
         {{"serverId", ArgType::string}, {"id", ArgType::string}, {"ok", ArgType::boolean}, {"text", ArgType::string}},
         TaskHandler{coord::coord_reply_file}},
        {"pane_agents", {{"sessionIds", ArgType::string_list}}, InlineHandler{coord::pane_agents}},
        {"generate_ssh_key", {{"name", ArgType::string}, {"comment", ArgType::string}, {"passphrase", ArgType::string}},
         TaskHandler{keys::generate_ssh_key}},
        {"deploy_public_key", {{"serverId", ArgType::string}, {"keyPath", ArgType::path}}, TaskHandler{keys::deploy_public_key}},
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
