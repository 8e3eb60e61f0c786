#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace quorvane::test {

struct HttpReply {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::chrono::milliseconds delay{0};  // before the answer is sent
};

// A tiny HTTP/1.1 server on 127.0.0.1 answering fixed replies by request path (404 for others).
// One connection at a time; each answer closes its connection.
class HttpServer {
public:
    explicit HttpServer(std::map<std::string, HttpReply> replies);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve();

    std::map<std::string, HttpReply> replies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace quorvane::test
