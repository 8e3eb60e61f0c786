#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace boost::asio {
class io_context;
}

namespace quorvane::platform {

using util::UniqueFd;

// The running instance's side: holds the instance lock and the hand-over socket.
class PrimaryInstance {
public:
    using HandOver = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    PrimaryInstance(UniqueFd lock, UniqueFd listener) : lock_(std::move(lock)), listener_(std::move(listener)) {}

    // Serves later launches on the runtime: each hand-over of arguments and working folder, from a
    // peer of this user, calls `on_launch` on a worker thread. Called once.
    void listen(boost::asio::io_context& io, HandOver on_launch);

private:
    UniqueFd lock_;
    UniqueFd listener_;
};

// Makes this process the one instance, or hands `args` and the working folder to the one running
// and answers nullopt (the launch should then exit 0). The first instance is whoever holds the
// flock on the runtime folder's lock file.
std::expected<std::optional<PrimaryInstance>, std::string> claim_single_instance(std::span<const std::string> args);

}  // namespace quorvane::platform
