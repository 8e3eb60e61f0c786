#pragma once
// `quorvane --stdio` with a pipe each way, so a test can answer what it reads, and quit it by
// closing its input as a user quits the application.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "util/json.h"

namespace quorvane::test {

using namespace std::chrono_literals;

// Looks for a text in a string that only grows, such as a session's output, reading each byte about
// once however often it is asked.
class GrowingTextSearch {
public:
    explicit GrowingTextSearch(std::string text) : text_(std::move(text)) {}
    // Whether `grown` holds the text; `grown` must be the earlier string with bytes added at its end.
    bool found_in(const std::string& grown);

private:
    std::string text_;
    std::size_t from_ = 0;
};

class HostProcess {
public:
    explicit HostProcess(const std::string& binary = build::quorvane());
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void send(int id, const std::string& cmd, Json args = Json::object());
    // Writes `bytes` to its input without reading its output meanwhile, as a peer does that writes a
    // whole request before it reads: whether the host took them all within the hang guard.
    bool write_unread(const std::string& bytes, std::chrono::milliseconds guard = 30s);
    // The next line that satisfies `want` (every line read is kept); null after the hang guard. The
    // lines kept are looked at first, so a test may look for an event that came before it asked.
    // The bytes of a line of terminal output go to `output` before `want` sees the line.
    Json until(const std::function<bool(const Json&)>& want, std::chrono::milliseconds guard = 30s);
    Json answer(int id, std::chrono::milliseconds guard = 30s);
    // `cmd` sent and its answer read.
    Json call(int id, const std::string& cmd, Json args = Json::object(), std::chrono::milliseconds guard = 30s);
    // Waits until the output of `session` holds `text`.
    bool output_has(const std::string& session, const std::string& text);
    // Drops the session's output kept so far: `output_has` then looks only at what comes next.
    void forget_output(const std::string& session);
    // From now on the output of every session is acknowledged as it is read, as the page does once
    // its terminal has drawn it; unacknowledged, the output of a daemon-held session waits half a
    // second for every 4 MiB. The answers to these acknowledgements carry the id -1.
    void acknowledge_output() { acknowledging_ = true; }
    // The "ssh-closed" event of `session`, or null after the hang guard.
    Json closed(const std::string& session, std::chrono::milliseconds guard = 30s);
    void type(int id, const std::string& session, const std::string& text);
    // Closes its input and waits (hang guard) for it to end; its exit status, -1 when it had to be
    // killed. The host ends only once its in-process shells have ended.
    int quit();
    // Closes a session and waits for its "ssh-closed".
    void end_session(int id, const std::string& session);

    // Every line read; a line of terminal output ("ssh-data") without its bytes, which `output`
    // holds instead: a flooding shell must cost the test its output, not a parsed copy of it.
    const std::vector<Json>& lines() const { return lines_; }
    pid_t pid() const { return pid_; }
    // What the session's shell printed, decoded, since the start or the last `forget_output`.
    const std::string& output(const std::string& session) const;

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
    std::vector<Json> lines_;
    std::map<std::string, std::string, std::less<>> outputs_;
    bool acknowledging_ = false;
};

// Saves settings with `useDaemon` as given through the program itself, as the page does.
void save_use_daemon(bool on);

}  // namespace quorvane::test
