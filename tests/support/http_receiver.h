#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

// A small HTTP/1.1 receiver on 127.0.0.1: records every request and answers each path (its query
// left out) with a scripted reply; each answer closes its connection. One connection at a time.
class HttpReceiver {
public:
    struct Received {
        std::string method, path, body;              // the path as requested, query included
        std::map<std::string, std::string> headers;  // names in lower case
    };
    struct Answer {
        int status = 200;
        std::string body = "ok";
        std::string content_type = "text/html; charset=utf-8";
        std::chrono::milliseconds delay{0};  // before the answer is sent
        std::vector<std::string> headers;    // further "Name: value" lines
        bool silent = false;                 // accepted, held open and never answered
    };
    static Answer not_found() { return {404, "not found", "text/plain"}; }

    // Paths not among `answers` (nor added later) get `others`: by default 200 "ok".
    HttpReceiver();
    explicit HttpReceiver(std::map<std::string, Answer> answers);
    HttpReceiver(std::map<std::string, Answer> answers, Answer others);
    ~HttpReceiver();
    HttpReceiver(const HttpReceiver&) = delete;
    HttpReceiver& operator=(const HttpReceiver&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }
    void answer(const std::string& path, Answer a);
    std::vector<Received> received();

private:
    void serve();
    void handle(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    Answer others_;
    std::vector<Received> received_;
    std::vector<int> open_fds_;
    std::thread thread_;
};

}  // namespace quorvane::test
