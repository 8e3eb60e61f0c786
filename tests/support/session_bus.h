#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace quorvane::test {

// A private D-Bus session bus for one test (its own dbus-daemon), stopped with the fixture, so a
// program under test sees exactly the desktop services the test puts there.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // Holds the well-known `name` on the bus while the fixture lives, as a desktop service that
    // provides it would; false when the bus refused it.
    bool own_name(const std::string& name);

private:
    pid_t pid_ = -1;
    std::string address_;
    std::vector<GDBusConnection*> owners_;
};

}  // namespace quorvane::test
