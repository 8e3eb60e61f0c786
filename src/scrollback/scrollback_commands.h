#pragma once
// The page's commands for scrollback snapshots, kept in the folder scrollback of the data folder.
// The snapshot is opaque bytes, and its session, position and owner are opaque values.
#include "command/call.h"

namespace quorvane::scrollback {

struct ScrollbackIdArgs {
    std::string id;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &ScrollbackIdArgs::id)};
    }
};

struct ScrollbackSaveArgs {
    std::string id;
    std::string b64;
    std::optional<std::string> session;
    std::optional<std::uint64_t> pos;
    std::optional<std::string> owner;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &ScrollbackSaveArgs::id),
                          command::arg("b64", &ScrollbackSaveArgs::b64),
                          command::arg("session", &ScrollbackSaveArgs::session),
                          command::arg("pos", &ScrollbackSaveArgs::pos),
                          command::arg("owner", &ScrollbackSaveArgs::owner)};
    }
};

struct ScrollbackPositionArgs {
    std::string id;
    std::string session;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &ScrollbackPositionArgs::id),
                          command::arg("session", &ScrollbackPositionArgs::session)};
    }
};

struct ScrollbackSessionArgs {
    std::string id;
    std::string owner;
    static constexpr auto fields() {
        return std::tuple{command::arg("id", &ScrollbackSessionArgs::id),
                          command::arg("owner", &ScrollbackSessionArgs::owner)};
    }
};

struct ScrollbackGcArgs {
    std::vector<std::string> keep;
    static constexpr auto fields() {
        return std::tuple{command::arg("keep", &ScrollbackGcArgs::keep)};
    }
};

// Tasks: their file work runs on the blocking pool.
boost::asio::awaitable<command::Result> scrollback_save(const command::CallWith<ScrollbackSaveArgs>& call);          // id, b64, session?, pos?, owner? → null
boost::asio::awaitable<command::Result> scrollback_load(const command::CallWith<ScrollbackIdArgs>& call);            // id → Base64 tail or null
boost::asio::awaitable<command::Result> scrollback_position(const command::CallWith<ScrollbackPositionArgs>& call);  // id, session → number or null
boost::asio::awaitable<command::Result> scrollback_session(const command::CallWith<ScrollbackSessionArgs>& call);    // id, owner → session id or null
boost::asio::awaitable<command::Result> scrollback_gc(const command::CallWith<ScrollbackGcArgs>& call);              // keep → null

// Inline.
command::Result scrollback_delete(const command::CallWith<ScrollbackIdArgs>& call);  // id → null

}  // namespace quorvane::scrollback
