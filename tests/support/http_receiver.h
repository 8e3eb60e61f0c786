#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

// A small HTTP/1.1 receiver on 127.0.0.1 for client tests: records every request and answers each
// path with a scripted status and headers. A path marked silent accepts and never answers.
class HttpReceiver {
public:
    struct Received {
        std::string method, path, body;
        std::map<std::string, std::string> headers;  // names in lower case
    };
    struct Answer {
        int status = 200;
        std::vector<std::string> headers;  // "Name: value"
        bool silent = false;
    };

    HttpReceiver();
    ~HttpReceiver();
    HttpReceiver(const HttpReceiver&) = delete;
    HttpReceiver& operator=(const HttpReceiver&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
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
    std::vector<Received> received_;
    std::vector<int> open_fds_;
    std::thread thread_;
};

}  // namespace quorvane::test
