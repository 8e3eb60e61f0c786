#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

// A program left running while the test talks to it. Its standard output and error are collected
// together, line by line. The destructor sends SIGTERM, then SIGKILL if it lingers, and reaps it.
class BackgroundProgram {
public:
    // `env` entries ("NAME=value") are added to, or replace, the test's own environment.
    explicit BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The first line that contains `text`, waiting at most `hang_guard` for it.
    std::optional<std::string> wait_for_line(const std::string& text,
                                             std::chrono::milliseconds hang_guard = std::chrono::seconds(30));
    // Every line so far.
    std::vector<std::string> lines();
    // Sends SIGTERM and waits for the exit code (-1 when killed by a signal or the hang guard).
    int stop(std::chrono::milliseconds hang_guard = std::chrono::seconds(10));
    pid_t pid() const { return pid_; }

private:
    void read_output(int fd);

    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool exited_ = false;
    int exit_code_ = -1;
};

}  // namespace quorvane::test
