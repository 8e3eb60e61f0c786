#pragma once
// A session channel that runs a named subsystem ("sftp") and carries its bytes both ways, served
// by the connection's own thread between its other channels.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ssh/ssh.h"

namespace quorvane::ssh {

// Told what happens on the channel, always on the connection's own thread; none may block.
class SubsystemListener {
public:
    virtual ~SubsystemListener() = default;
    // Once: the channel opened and the subsystem request went out (its answer is not awaited:
    // a refusal shows as a subsystem that never speaks), or why not.
    virtual void opened(std::expected<void, std::string> result) = 0;
    virtual void received(std::string_view bytes) = 0;
    // Once, after which nothing more arrives: "the channel closed" or "the connection closed".
    virtual void ended(std::string reason) = 0;
};

// The sending end. Letting it go closes the channel.
class SubsystemChannel {
public:
    struct Shared;
    explicit SubsystemChannel(std::shared_ptr<Shared> shared);
    ~SubsystemChannel();
    SubsystemChannel(const SubsystemChannel&) = delete;
    SubsystemChannel& operator=(const SubsystemChannel&) = delete;

    // From any thread; bytes go out in the order sent, as fast as the server's window admits.
    void send(std::string bytes);

private:
    std::shared_ptr<Shared> shared_;
};

// Opens the channel on `connection` and asks for subsystem `name`. The listener is held weakly:
// once it is gone, nothing more is told. Opening fails with "open channel failed: " or
// "request <name> failed: " and libssh's text.
std::unique_ptr<SubsystemChannel> open_subsystem(const SshConnection& connection, std::string name,
                                                 std::weak_ptr<SubsystemListener> listener);

}  // namespace quorvane::ssh
