/*
 * Downloads a small https resource into memory, collecting the body piece by piece under a size
 * limit while the HTTP client enforces the time limits.
 */
#include "update/https_fetch.h"

#include "http/http.h"

namespace quorvane::update {
namespace {

constexpr std::chrono::milliseconds connect_limit{10'000};
constexpr long max_redirects = 5;

}  // namespace

std::expected<std::string, std::string> fetch_https(const std::string& url, const std::string& ca_file,
                                                    FetchLimits limits) {
    std::string body;
    bool too_large = false;
    http::Request request;
    request.url = url;
    request.schemes = "https";
    request.max_redirects = max_redirects;
    request.connect_limit = connect_limit;
    request.time_limit = limits.whole;
    request.fail_on_error_status = true;
    request.ca_file = ca_file;
    request.on_body = [&](std::string_view piece) {
        // Checked before appending, so the body never grows past the limit; one of exactly
        // `max_bytes` is still accepted.
        if (body.size() + piece.size() > limits.max_bytes) {
            too_large = true;
            return false;
        }
        body.append(piece);
        return true;
    };
    auto response = http::perform(request);
    if (!response) return std::unexpected(response.error());
    // Asked before `completed`, so a body refused for its size is reported as such and not with
    // the client's own error text.
    if (too_large) return std::unexpected("the answer of " + url + " is too large");
    if (!response->completed) return std::unexpected(response->error);
    return body;
}

}  // namespace quorvane::update
