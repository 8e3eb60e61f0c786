/*
 * Builds the table that ties command names to their handlers, and looks names up in it. A
 * CommandTable first makes the shared managers and state in BoundValues, then build_table writes
 * the rows against them and sorts them by name. The lookup is a binary search, so it depends on
 * that sort. No command runs here: a caller takes a row and invokes it. The accessors hand out the
 * same objects the rows were bound to, so code outside the table acts on the same sessions and
 * coordination state as the commands do.
 */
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
#include "coord/coord_state.h"
#include "coord/coordination.h"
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
#include "platform/sftp_desktop.h"
#include "scrollback/scrollback_commands.h"
#include "secrets/secret_commands.h"
#include "session/session_commands.h"
#include "session/session_manager.h"
#include "sftp/bridge_install.h"
#include "sftp/edit_in_place.h"
#include "sftp/paste_images.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "sftp/sftp_window.h"
#include "ssh/connect_params.h"
#include "ssh/ssh_commands.h"
#include "update/restart.h"
#include "update/update_commands.h"

namespace quorvane::app {

// What each feature's rows are bound to, made in the order they depend on each other and torn down
// in the reverse.
struct BoundValues {
    // The wrapper exists even when there is no desktop; only the pointer inside it is null then.
    // The hotkey and badge rows are bound to it.
    std::shared_ptr<HostDesktop> host_desktop;
    // One manager serves the connection and file rows alike, so an id handed out by sftp_connect
    // means the same connection to sftp_list or sftp_upload.
    std::shared_ptr<sftp::SftpManager> sftp;
    // Made from the same raw desktop pointer as host_desktop, but held through the interface the
    // SFTP code knows. The clipboard upload row is bound to this alone.
    std::shared_ptr<sftp::LocalDesktop> sftp_desktop;
    // Built from *sftp and *sftp_desktop, so it must stay declared below both. C++ initialises
    // members in declaration order, whatever order the constructor lists them in.
    std::shared_ptr<sftp::EditOpening> editing;
    // Either the host's registry or one made here, and never null after construction. The session,
    // shell, daemon and settings rows bound to it all see the same sessions.
    std::shared_ptr<session::SessionManager> sessions;
    std::shared_ptr<coord::CoordState> coord;
    // Joins the registry and the coordination state for coord_dispatch, the one row that needs
    // both. It is built from *sessions and *coord, so moving it above either would dereference a
    // pointer not yet initialised.
    std::shared_ptr<coord::Coordination> coordination;

    // given_sessions is tested before it is moved from, and an empty one is replaced by a new
    // registry. Later initialisers must use the member sessions, as coordination does, because the
    // parameter is empty once it has been moved.
    BoundValues(platform::DesktopShell* desktop, std::shared_ptr<session::SessionManager> given_sessions)
        : host_desktop(std::make_shared<HostDesktop>(HostDesktop{desktop})),
          sftp(std::make_shared<sftp::SftpManager>()),
          sftp_desktop(std::make_shared<platform::SftpDesktop>(desktop)),
          editing(std::make_shared<sftp::EditOpening>(sftp::EditOpening{*sftp, *sftp_desktop})),
          sessions(given_sessions ? std::move(given_sessions) : std::make_shared<session::SessionManager>()),
          coord(std::make_shared<coord::CoordState>()),
          coordination(std::make_shared<coord::Coordination>(coord::Coordination{*sessions, *coord})) {}
};

namespace {

using command::Command;
using command::decode;

// The result text is a TypeScript type for the page's command table. Nothing in this file compares
// it with what a handler really returns, so a handler and its row's text have to be changed
// together.
constexpr command::RowOptions returns_null{.result = "null"};
constexpr command::RowOptions returns_boolean{.result = "boolean"};
constexpr command::RowOptions returns_string{.result = "string"};
// For commands where having no answer is normal: take_initial_cwd gives the folder on the first
// call and null on the next, so the page has to handle both.
constexpr command::RowOptions returns_string_or_null{.result = "string | null"};
// A session's input, resizes, acknowledgements and close take effect in the order they were sent.
constexpr command::RowOptions in_session_order{.result = "null", .in_order_of = "sessionId"};

// A row is a name, then a decoder if the command takes arguments, the handler, the bound value if
// it needs one, and options if its result type or ordering is to be stated. Binding here, instead
// of through globals, is what keeps two tables apart: each gets rows tied to its own BoundValues.
// A handler receives only the value named in its row, so giving it more state means changing both
// the row and the handler's signature.
std::vector<Command> build_table(const BoundValues& given) {
    // The names are the exact strings callers look up, including the "plugin:" prefix and the bar
    // in the plugin ones, so renaming one cuts off its callers. Two names may share a handler, as
    // local_home and local_home_dir do, but a name must appear once. Rows can be added anywhere in
    // the list, since it is sorted afterwards. Input, resize, acknowledgement and disconnect rows
    // need in_session_order; with plain returns_null they would lose the ordering by sessionId.
    std::vector<Command> table = {
        {"context_menu_installed", context_menu_installed, returns_boolean},
        {"list_local_dir", decode<LocalPathArgs>, list_local_dir},
        {"local_drives", local_drives},
        {"local_home", local_home, returns_string},
        {"local_home_dir", local_home, returns_string},
        {"local_list", decode<LocalPathArgs>, local_list},
        {"local_mkdir", decode<LocalPathArgs>, local_mkdir, returns_null},
        {"local_shells", local::local_shells, {.result = "string[]"}},
        {"local_rename", decode<LocalRenameArgs>, local_rename, returns_null},
        {"local_reveal", decode<LocalPathArgs>, local_reveal, returns_null},
        {"local_special_dirs", local_special_dirs},
        {"local_trash", decode<LocalPathArgs>, local_trash, returns_null},
        {"open_config", decode<OpenConfigArgs>, open_config, returns_null},
        {"open_logs_dir", open_logs_dir, returns_null},
        {"save_text_file", decode<SaveTextFileArgs>, save_text_file, returns_null},
        {"send_webhook", decode<SendWebhookArgs>, send_webhook, returns_null},
        {"set_context_menu", decode<SetContextMenuArgs>, set_context_menu, returns_null},
        {"set_global_hotkey", decode<SetGlobalHotkeyArgs>, set_global_hotkey, given.host_desktop, returns_null},
        {"set_taskbar_badge", decode<SetTaskbarBadgeArgs>, set_taskbar_badge, given.host_desktop},
        {"take_initial_cwd", take_initial_cwd, returns_string_or_null},
        {"ssh_send", decode<session::SshSendArgs>, session::ssh_send, given.sessions, in_session_order},
        {"ssh_ack", decode<session::SshAckArgs>, session::ssh_ack, given.sessions, in_session_order},
        {"ssh_resize", decode<session::SshResizeArgs>, session::ssh_resize, given.sessions, in_session_order},
        {"ssh_disconnect", decode<session::SessionIdArgs>, session::ssh_disconnect, given.sessions, in_session_order},
        {"local_connect", decode<local::LocalConnectArgs>, local::local_connect, given.sessions, returns_string},
        {"ssh_connect", decode<ssh::SshConnectArgs>, ssh::ssh_connect, given.sessions, returns_string},
        {"sftp_connect", decode<sftp::SftpServerArgs>, sftp::sftp_connect, given.sftp, {.result = "{ id: string; home: string }"}},
        {"sftp_disconnect", decode<sftp::SftpIdArgs>, sftp::sftp_disconnect, given.sftp, returns_null},
        {"sftp_set_cancel", decode<sftp::SftpSetCancelArgs>, sftp::sftp_set_cancel, given.sftp, returns_null},
        {"sftp_list", decode<sftp::SftpPathArgs>, sftp::sftp_list, given.sftp},
        {"sftp_rename", decode<sftp::SftpRenameArgs>, sftp::sftp_rename, given.sftp, returns_null},
        {"sftp_mkdir", decode<sftp::SftpPathArgs>, sftp::sftp_mkdir, given.sftp, returns_null},
        {"sftp_remove", decode<sftp::SftpRemoveArgs>, sftp::sftp_remove, given.sftp, returns_null},
        {"sftp_download", decode<sftp::SftpDownloadArgs>, sftp::sftp_download, given.sftp, returns_null},
        {"sftp_upload", decode<sftp::SftpUploadArgs>, sftp::sftp_upload, given.sftp, returns_null},
        {"sftp_edit_open", decode<sftp::SftpPathArgs>, sftp::sftp_edit_open, given.editing, returns_string},
        {"open_sftp_window", decode<sftp::SftpServerArgs>, sftp::open_sftp_window, returns_null},
        {"install_remote_bridge", decode<sftp::InstallRemoteBridgeArgs>, sftp::install_remote_bridge, {.result = "{ path: string; startupFiles: { [file: string]: string } }"}},
        {"clear_paste_images", decode<sftp::PasteServerArgs>, sftp::clear_paste_images, {.result = "number"}},
        {"upload_clipboard_image", decode<sftp::PasteServerArgs>, sftp::upload_clipboard_image, given.sftp_desktop, returns_string_or_null},
        {"upload_image_bytes", decode<sftp::UploadImageBytesArgs>, sftp::upload_image_bytes, returns_string},
        {"upload_local_image", decode<sftp::UploadLocalImageArgs>, sftp::upload_local_image, returns_string},
        {"session_is_daemon", decode<session::SessionIdArgs>, session::session_is_daemon, returns_boolean},
        {"daemon_close", decode<daemon::DaemonCloseArgs>, daemon::daemon_close, given.sessions, returns_null},
        {"daemon_sessions", daemon::daemon_sessions, given.sessions, {.result = "{ id: string; ageSecs: number; attached: boolean; cwd: string }[]"}},
        {"local_reattach", decode<daemon::LocalReattachArgs>, daemon::local_reattach, given.sessions},
        {"session_log_toggle", decode<session::SessionLogToggleArgs>, session::session_log_toggle, given.sessions, returns_string_or_null},
        {"session_log_active", decode<session::SessionIdArgs>, session::session_log_active, returns_boolean},
        {"scrollback_save", decode<scrollback::ScrollbackSaveArgs>, scrollback::scrollback_save, returns_null},
        {"scrollback_load", decode<scrollback::ScrollbackIdArgs>, scrollback::scrollback_load, returns_string_or_null},
        {"scrollback_position", decode<scrollback::ScrollbackPositionArgs>, scrollback::scrollback_position, {.result = "number | null"}},
        {"scrollback_session", decode<scrollback::ScrollbackSessionArgs>, scrollback::scrollback_session,
         returns_string_or_null},
        {"scrollback_gc", decode<scrollback::ScrollbackGcArgs>, scrollback::scrollback_gc, returns_null},
        {"scrollback_delete", decode<scrollback::ScrollbackIdArgs>, scrollback::scrollback_delete, returns_null},
        {"usage_report", decode<insight::UsageReportArgs>, insight::usage_report},
        {"plan_usage", insight::plan_usage},
        {"agent_plans", insight::agent_plans},
        {"claude_sessions_local", insight::claude_sessions_local},
        {"session_log_local", decode<insight::SessionLogLocalArgs>, insight::session_log_local},
        {"usage_remote", decode<insight::UsageRemoteArgs>, insight::usage_remote},
        {"claude_sessions_remote", decode<insight::InsightServerArgs>, insight::claude_sessions_remote},
        {"session_log_remote", decode<insight::SessionLogRemoteArgs>, insight::session_log_remote},
        // The page's updater and restart plugin calls; the capability check in plugin_commands.cpp lets them through to here.
        {"plugin:updater|check", decode<update::UpdaterCheckArgs>, update::updater_check},
        {"plugin:updater|download_and_install", decode<update::DownloadAndInstallArgs>,
         update::updater_download_and_install, returns_null},
        {"plugin:process|restart", update::process_restart},
        {"worktree_probe", decode<insight::WorktreeProbeArgs>, insight::worktree_probe},

        {"config_path", config::config_path, returns_string},
        {"delete_server", decode<config::DeleteServerArgs>, config::delete_server, returns_null},
        {"import_ssh_config", config::import_ssh_config, {.result = "number"}},
        {"load_config", config::load_config},
        {"forget_host_key", decode<keys::ForgetHostKeyArgs>, keys::forget_host_key, returns_null},
        {"trust_host_key", decode<keys::TrustHostKeyArgs>, keys::trust_host_key, returns_null},
        {"fetch_changelog", fetch_changelog, returns_string},
        {"ui_ready", ui_ready, returns_null},
        {"save_folders", decode<config::SaveFoldersArgs>, config::save_folders, returns_null},
        {"save_projects", decode<config::SaveProjectsArgs>, config::save_projects, returns_null},
        {"save_server", decode<config::SaveServerArgs>, config::save_server},
        {"save_server_order", decode<config::SaveServerOrderArgs>, config::save_server_order, returns_null},
        {"save_settings", decode<SaveSettingsArgs>, save_settings, given.sessions, returns_null},
        {"save_snippets", decode<config::SaveSnippetsArgs>, config::save_snippets, returns_null},

        {"copy_secret", decode<secrets::CopySecretArgs>, secrets::copy_secret, returns_null},
        {"has_secret", decode<secrets::HasSecretArgs>, secrets::has_secret, returns_boolean},
        {"set_secret", decode<secrets::SetSecretArgs>, secrets::set_secret, returns_null},
        {"export_bundle", decode<keys::ExportBundleArgs>, keys::export_bundle, {.result = "{ servers: number; secrets: number; keys: number }"}},
        {"import_bundle", decode<keys::ImportBundleArgs>, keys::import_bundle},
        {"coord_is_enabled", coord::coord_is_enabled, given.coord, returns_boolean},
        {"coord_set_enabled", decode<coord::CoordSetEnabledArgs>, coord::coord_set_enabled, given.coord, returns_null},
        {"coord_set_approve", decode<coord::CoordSetApproveArgs>, coord::coord_set_approve, given.coord, returns_null},
        {"coord_set_servers", decode<coord::CoordSetServersArgs>, coord::coord_set_servers, given.coord, returns_null},
        {"coord_reset", coord::coord_reset, given.coord, returns_null},
        {"coord_forget", decode<coord::CoordForgetArgs>, coord::coord_forget, given.coord, returns_null},
        {"coord_approved", decode<coord::CoordApprovedArgs>, coord::coord_approved, given.coord, returns_null},
        {"coord_spawned", decode<coord::CoordSpawnedArgs>, coord::coord_spawned, given.coord, returns_null},
        {"coord_update", decode<coord::CoordUpdateArgs>, coord::coord_update, given.coord, returns_boolean},
        {"coord_bridge_key", decode<coord::CoordBridgeKeyArgs>, coord::coord_bridge_key, given.coord, returns_null},
        {"coord_dispatch", decode<coord::CoordDispatchArgs>, coord::coord_dispatch, given.coordination, {.result = "{ display: string; ok: boolean; reply: Json; silent: boolean }"}},
        {"coord_reply_file", decode<coord::CoordReplyFileArgs>, coord::coord_reply_file, returns_null},
        {"pane_agents", decode<coord::PaneAgentsArgs>, coord::pane_agents, {.result = "{ [sessionId: string]: 'claude' | 'codex' | 'gemini' }"}},
        {"generate_ssh_key", decode<keys::GenerateSshKeyArgs>, keys::generate_ssh_key, {.result = "{ privatePath: string; publicKey: string }"}},
        {"deploy_public_key", decode<key_deploy::DeployPublicKeyArgs>, key_deploy::deploy_public_key, {.result = "'added' | 'exists'"}},
    };
    // Puts the rows in the order find searches by, so both comparisons must stay the same:
    // "local_home" comes before "local_home_dir", and that before "local_list". std::sort does not
    // keep equal elements in their written order, so with a repeated name it would be unspecified
    // which row find returns.
    std::sort(table.begin(), table.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return table;
}

}  // namespace

// bound_ is declared before rows_ in the class, so *bound_ is ready when build_table reads it.
// Swapping the two declarations would dereference an empty pointer. Destruction runs the other
// way: the rows go first, then the values they were bound to.
CommandTable::CommandTable(platform::DesktopShell* desktop, std::shared_ptr<session::SessionManager> sessions)
    : bound_(std::make_unique<BoundValues>(desktop, std::move(sessions))), rows_(build_table(*bound_)) {}

// Defaulted here and not in the header, because deleting through unique_ptr needs the full
// definition of BoundValues, which the header only declares.
CommandTable::~CommandTable() = default;

// Gives back the pointer the constructor received, null when the host has no desktop, so callers
// must test it. The table does not own the object.
platform::DesktopShell* CommandTable::desktop() const { return bound_->host_desktop->shell; }

// The reference is to a member of the table's own state and lasts only as long as the table. Copy
// the shared_ptr to keep the registry alive for longer.
const std::shared_ptr<session::SessionManager>& CommandTable::sessions() const { return bound_->sessions; }

// The state the coord_ rows change, so a listener holding it sees what coord_set_enabled or
// coord_reset did. As with sessions, the reference ends with the table.
const std::shared_ptr<coord::CoordState>& CommandTable::coord() const { return bound_->coord; }

// Matches the whole name, case included, and returns null for an unknown one. The pointer leads
// into rows_, which does not change after construction, so it stays valid until the table is
// destroyed; the caller must not delete it.
const Command* CommandTable::find(std::string_view name) const {
    // Finds the first row whose name is not less than the one wanted. The comparison takes a row
    // and a text, so no Command has to be built just to search.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), name,
                               [](const Command& c, std::string_view n) { return c.name < n; });
    // The search gives a position even when nothing matches. "local_hom" lands on "local_home" and
    // is turned down by the name test, while a name after the last row gives end(), which has to
    // be ruled out before it->name is read.
    if (it == rows_.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace quorvane::app
