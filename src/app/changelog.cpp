#include "app/changelog.h"

#include <curl/curl.h>

#include <memory>

#include "util/utf8.h"

#ifndef QUORVANE_RELEASE_LIST_HOST
#error "QUORVANE_RELEASE_LIST_HOST must be set by the build"
#endif

namespace quorvane::app {
namespace {

constexpr long whole_request_limit_ms = 10'000;
constexpr std::string_view release_list_path = "/api/programs/52/releases";

struct CurlFree {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

command::Result fetch_release_list(std::string_view base) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return std::unexpected(std::string("fetch changelog: the HTTP client could not start"));
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("fetch changelog: the HTTP client could not start"));
    std::string url = std::string(base) + std::string(release_list_path);
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, whole_request_limit_ms);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_WRITE_ERROR) return std::unexpected(std::string("read changelog: ") + (*error ? error : curl_easy_strerror(code)));
    if (code != CURLE_OK) return std::unexpected(std::string("fetch changelog: ") + (*error ? error : curl_easy_strerror(code)));
    if (!util::is_valid_utf8(body)) return std::unexpected(std::string("read changelog: stream did not contain valid UTF-8"));
    return Json(body);
}

command::Result fetch_changelog(const command::Call&) { return fetch_release_list(QUORVANE_RELEASE_LIST_HOST); }

}  // namespace quorvane::app
