#pragma once
// A channel that a connection's owner thread serves between its other work: advanced after every
// wake-up of the thread, it moves whatever can move at once and never waits.
#include <libssh/libssh.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace quorvane::ssh::detail {

// Told once whether the channel opened; the text is the failure.
using OpenedFn = std::function<void(std::expected<void, std::string>)>;

class ServedChannel {
public:
    virtual ~ServedChannel() = default;
    // Moves what can move now; false once the channel is finished, after which it is freed.
    virtual bool advance() = 0;
    // The connection has ended: no more messages will come.
    virtual void connection_lost() = 0;
    // The libssh channel, whose data the connection counts to tell a busy connection from an idle
    // one. A channel that cannot show it (none) keeps its connection counted as busy.
    virtual ssh_channel libssh_channel() const { return nullptr; }
    // A descriptor of its own that the thread polls, and for which events (0 for none).
    virtual int poll_fd() const { return -1; }
    virtual short poll_events() const { return 0; }
};

// Makes the channel on the owner thread, given the session it lives on.
using ChannelMaker = std::function<std::unique_ptr<ServedChannel>(ssh_session, OpenedFn)>;

}  // namespace quorvane::ssh::detail
