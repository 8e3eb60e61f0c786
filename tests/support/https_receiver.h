#pragma once
// A small HTTPS/1.1 receiver on 127.0.0.1 with a certificate signed by a certificate authority of
// its own, made for it with openssl in a temporary folder: a client that trusts `ca_file()` reaches
// it at `origin()`. It records each request and gives every one the same scripted answer; each
// answer closes its connection.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.h"

namespace quorvane::test {

class HttpsReceiver {
public:
    struct Received {
        std::string method, path;
        std::vector<std::pair<std::string, std::string>> headers;  // in the order sent, names as sent
    };
    struct Answer {
        int status = 200;
        std::string body = "{}";
        std::chrono::milliseconds delay{0};       // before the head is sent
        std::vector<std::string> headers;         // further "Name: value" lines
        std::chrono::milliseconds body_delay{0};  // between the head and the body
    };

    HttpsReceiver();  // answers 200 with "{}"
    explicit HttpsReceiver(Answer answer);
    ~HttpsReceiver();
    HttpsReceiver(const HttpsReceiver&) = delete;
    HttpsReceiver& operator=(const HttpsReceiver&) = delete;

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string ca_file() const { return (certs_.path() / "ca.pem").string(); }
    void answer(Answer a);
    std::vector<Received> received();

    struct Server;

private:
    TempDir certs_;
    int port_ = 0;
    std::unique_ptr<Server> server_;
};

}  // namespace quorvane::test
