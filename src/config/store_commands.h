#pragma once
// The commands that change servers.toml. Each takes the store lock, reads the current document,
// changes it, writes it whole and answers; a document that cannot be read is never rewritten.
#include "command/call.h"
#include "config/json_read.h"

namespace quorvane::config {

struct SaveServerArgs {
    Server server;
    static constexpr auto fields() {
        return std::tuple{command::record_arg("server", &SaveServerArgs::server, read_server_value, "Server")};
    }
};

struct SaveServerOrderArgs {
    std::vector<std::string> ids;
    static constexpr auto fields() {
        return std::tuple{command::arg("ids", &SaveServerOrderArgs::ids)};
    }
};

struct SaveFoldersArgs {
    std::vector<std::string> folders;
    static constexpr auto fields() {
        return std::tuple{command::arg("folders", &SaveFoldersArgs::folders)};
    }
};

struct DeleteServerArgs {
    std::string id;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &DeleteServerArgs::id)};
    }
};

struct SaveProjectsArgs {
    std::vector<Project> projects;
    static constexpr auto fields() {
        return std::tuple{
            command::record_arg("projects", &SaveProjectsArgs::projects, read_project_list_value, "Project[]")};
    }
};

struct SaveSnippetsArgs {
    std::vector<Snippet> snippets;
    static constexpr auto fields() {
        return std::tuple{
            command::record_arg("snippets", &SaveSnippetsArgs::snippets, read_snippet_list_value, "Snippet[]")};
    }
};

command::Result save_server(const command::CallWith<SaveServerArgs>& call);
command::Result save_server_order(const command::CallWith<SaveServerOrderArgs>& call);
command::Result save_folders(const command::CallWith<SaveFoldersArgs>& call);
command::Result delete_server(const command::CallWith<DeleteServerArgs>& call);
command::Result save_projects(const command::CallWith<SaveProjectsArgs>& call);
command::Result save_snippets(const command::CallWith<SaveSnippetsArgs>& call);
command::Result import_ssh_config(const command::Call& call);

}  // namespace quorvane::config
