#pragma once
// The one HTTP client set-up (libcurl) behind every request this program makes: the webhook, the
// changelog, the update check and download, and the plan limits.
//
// Each request speaks only the schemes it names, to the address given: redirects are not followed
// unless it allows some (then only to its schemes, at most that many). TLS is always verified
// (peer and host name) against the system's authorities, or only `ca_file` when one is given. A
// request has a time limit for the whole transfer, and never raises signals. Blocking: run it on
// the blocking pool.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::http {

struct Request {
    std::string url;
    std::optional<std::string_view> post_body;  // POSTs this body; without it, a GET
    std::vector<std::string> headers;           // "Name: value"; "Name:" takes out one the client would add
    std::string schemes = "https";              // comma-separated, for the address and any redirect
    long max_redirects = 0;                     // 0: none is followed
    std::chrono::milliseconds time_limit;       // the whole transfer
    std::optional<std::chrono::milliseconds> connect_limit;
    bool fail_on_error_status = false;  // a status of 400 or more ends the transfer as an error
    std::string ca_file;                // when not empty, the only authority trusted
    // Each piece of the answer's body; false ends the transfer there.
    std::function<bool(std::string_view)> on_body;
    // Each line of every head, interim ones included; false ends the transfer there.
    std::function<bool(std::string_view)> on_head_line;
};

struct Response {
    bool completed = false;  // the transfer ended without error
    bool stopped = false;    // a callback of the request ended it
    long status = 0;         // the last head's status code; 0 before any head
    std::string error;       // the client's description, when not completed
};

// The error is "the HTTP client could not start".
std::expected<Response, std::string> perform(const Request& request);

}  // namespace quorvane::http
