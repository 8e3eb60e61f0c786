#pragma once

namespace quorvane::session {

// The registry of live terminal sessions of every kind.
class SessionManager {
public:
    SessionManager() = default;
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;
};

}  // namespace quorvane::session
