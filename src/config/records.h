#pragma once
// The records of the stored configuration. Each record's fields are listed once, in declared
// order, in its QUORVANE_*_FIELDS list: that list makes the struct (with the value a reader gives
// an absent key) and the field table that every reader and writer walks.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "util/json.h"

namespace quorvane::config {

// The `kind`, `auth` and `term` of a `Server` read without that key.
std::string default_kind();
std::string default_auth();
std::string default_term();

// X(key, type, value when the key is absent, whether the key is required)
#define QUORVANE_FORWARD_FIELDS(X)           \
    X(localPort, std::uint16_t, 0, required) \
    X(remoteHost, std::string, {}, required) \
    X(remotePort, std::uint16_t, 0, required)

#define QUORVANE_ENV_VAR_FIELDS(X)    \
    X(key, std::string, {}, required) \
    X(value, std::string, {}, required)

#define QUORVANE_FOLDER_FIELDS(X) X(name, std::string, {}, required)

#define QUORVANE_PROJECT_FIELDS(X)       \
    X(path, std::string, {}, required)   \
    X(coord, bool, false, defaulted)     \
    X(budgetUsd, double, 0.0, defaulted) \
    X(daemon, bool, false, defaulted)

struct Forward {
    QUORVANE_FORWARD_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Forward&) const = default;
};

struct EnvVar {
    QUORVANE_ENV_VAR_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const EnvVar&) const = default;
};

struct Folder {
    QUORVANE_FOLDER_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Folder&) const = default;
};

struct Project {
    QUORVANE_PROJECT_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Project&) const = default;
};

// `schedule` is the page's own value, stored without being looked at; its objects keep their
// members in ascending byte order of the keys.
#define QUORVANE_SNIPPET_FIELDS(X)       \
    X(id, std::string, {}, defaulted)    \
    X(name, std::string, {}, required)   \
    X(body, std::string, {}, required)   \
    X(sendEnter, bool, false, defaulted) \
    X(host, std::string, {}, defaulted)  \
    X(cwd, std::string, {}, defaulted)   \
    X(kind, std::string, {}, defaulted)  \
    X(coordOnly, bool, false, defaulted) \
    X(schedule, std::optional<Json>, std::nullopt, defaulted)

struct Snippet {
    QUORVANE_SNIPPET_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Snippet&) const = default;
};

// The password or key passphrase is never part of the record: the credential store keeps it
// under the record's `id`.
#define QUORVANE_SERVER_FIELDS(X)                                   \
    X(id, std::string, {}, defaulted)                               \
    X(kind, std::string, default_kind(), defaulted)                 \
    X(name, std::string, {}, required)                              \
    X(folder, std::optional<std::string>, std::nullopt, defaulted)  \
    X(path, std::optional<std::string>, std::nullopt, defaulted)    \
    X(coordAllowed, bool, false, defaulted)                         \
    X(daemonPersist, bool, false, defaulted)                        \
    X(host, std::string, {}, defaulted)                             \
    X(port, std::uint16_t, 22, defaulted)                           \
    X(user, std::string, {}, defaulted)                             \
    X(auth, std::string, default_auth(), defaulted)                 \
    X(keyRef, std::optional<std::string>, std::nullopt, defaulted)  \
    X(jump, std::optional<std::string>, std::nullopt, defaulted)    \
    X(term, std::string, default_term(), defaulted)                 \
    X(startup, std::optional<std::string>, std::nullopt, defaulted) \
    X(cwd, std::optional<std::string>, std::nullopt, defaulted)     \
    X(applyQuorPreset, bool, false, defaulted)                      \
    X(forwards, std::vector<Forward>, {}, defaulted)                \
    X(color, std::optional<std::string>, std::nullopt, defaulted)   \
    X(tags, std::vector<std::string>, {}, defaulted)                \
    X(env, std::vector<EnvVar>, {}, defaulted)

struct Server {
    QUORVANE_SERVER_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Server&) const = default;
};

// A `Config` read from a document without `version` is version 1; `default_config` is the
// document of a first start.
#define QUORVANE_CONFIG_FIELDS(X)                        \
    X(version, std::uint32_t, 1, defaulted)              \
    X(settings, Settings, default_settings(), defaulted) \
    X(folders, std::vector<Folder>, {}, defaulted)       \
    X(servers, std::vector<Server>, {}, defaulted)       \
    X(snippets, std::vector<Snippet>, {}, defaulted)     \
    X(projects, std::vector<Project>, {}, defaulted)

struct Config {
    QUORVANE_CONFIG_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Config&) const = default;
};

inline constexpr std::uint32_t current_version = 2;

// Version 2, default settings and four empty lists.
Config default_config();

}  // namespace quorvane::config
