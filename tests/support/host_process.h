#pragma once
// `quorvane --stdio` with a pipe each way, so a test can answer what it reads, and quit it by
// closing its input as a user quits the application.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvane::test {

using namespace std::chrono_literals;

class HostProcess {
public:
    explicit HostProcess(const std::string& binary = QUORVANE_BINARY);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void send(int id, const std::string& cmd, Json args = Json::object());
    // The next line that satisfies `want` (every line read is kept); null after the hang guard.
    Json until(const std::function<bool(const Json&)>& want, std::chrono::milliseconds guard = 30s);
    Json answer(int id, std::chrono::milliseconds guard = 30s);
    // `cmd` sent and its answer read.
    Json call(int id, const std::string& cmd, Json args = Json::object(), std::chrono::milliseconds guard = 30s);
    // Waits until the output of `session` holds `text`.
    bool output_has(const std::string& session, const std::string& text);
    // The "ssh-closed" event of `session`, or null after the hang guard.
    Json closed(const std::string& session, std::chrono::milliseconds guard = 30s);
    void type(int id, const std::string& session, const std::string& text);
    // Closes its input and waits (hang guard) for it to end; its exit status, -1 when it had to be
    // killed. The host ends only once its in-process shells have ended.
    int quit();
    // Closes a session and waits for its "ssh-closed".
    void end_session(int id, const std::string& session);

    const std::vector<Json>& lines() const { return lines_; }
    pid_t pid() const { return pid_; }
    std::string output(const std::string& session) const;

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
    std::vector<Json> lines_;
};

// Saves settings with `useDaemon` as given through the program itself, as the page does.
void save_use_daemon(bool on);

}  // namespace quorvane::test
