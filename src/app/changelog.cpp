/*
 * Downloads the release list into memory and hands it on as one JSON string, turning each way the
 * transfer can end badly into an error text.
 */
#include "app/changelog.h"

#include "http/http.h"
#include "util/utf8.h"

#ifndef QUORVANE_RELEASE_LIST_HOST
#error "QUORVANE_RELEASE_LIST_HOST must be set by the build"
#endif

namespace quorvane::app {
namespace {

constexpr std::chrono::milliseconds whole_request_limit{10'000};
constexpr std::string_view release_list_path = "/api/programs/52/releases";

}  // namespace

command::Result fetch_release_list(std::string_view base) {
    std::string body;
    http::Request request;
    request.url = std::string(base) + std::string(release_list_path);
    request.schemes = "http,https";
    request.time_limit = whole_request_limit;
    request.fail_on_error_status = true;
    // Captures body by reference, so body must stay alive until perform returns.
    request.on_body = [&body](std::string_view piece) {
        body.append(piece);
        return true;
    };
    auto response = http::perform(request);
    // The order matters: response can be read only once it is known to exist.
    if (!response) return std::unexpected("fetch changelog: " + response.error());
    if (response->stopped) return std::unexpected("read changelog: " + response->error);
    if (!response->completed) return std::unexpected("fetch changelog: " + response->error);
    // Checked on the whole text, because a character may be split between two pieces.
    if (!util::is_valid_utf8(body)) return std::unexpected(std::string("read changelog: stream did not contain valid UTF-8"));
    return Json(body);
}

command::Result fetch_changelog(const command::Call&) { return fetch_release_list(QUORVANE_RELEASE_LIST_HOST); }

}  // namespace quorvane::app
