/*
 * Runs one blocking HTTP transfer per call on a fresh curl handle. The request supplies the
 * options and two optional callbacks, which curl reaches through the static functions here while
 * the transfer runs. The request must therefore stay alive and unchanged until perform returns.
 * Failing to set up curl gives an unexpected value; a transfer that fails later still gives a
 * Response, with its error text filled in.
 */
#include "http/http.h"

#include <curl/curl.h>

#include <memory>

namespace quorvane::http {
namespace {

struct CurlFree {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* s) const noexcept { curl_slist_free_all(s); }
};

// curl takes any count other than the full one as a failure: refusing a 500-byte chunk returns 0
// instead of 500, and the transfer stops with CURLE_WRITE_ERROR. Without a callback the data is
// dropped and counted as taken.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    const auto& request = *static_cast<const Request*>(user);
    if (!request.on_body) return size * count;
    return request.on_body(std::string_view(data, size * count)) ? size * count : 0;
}

// Called for the status line and the closing blank line as well, and again for each response in a
// chain of redirects.
std::size_t on_head_line(char* data, std::size_t size, std::size_t count, void* user) {
    const auto& request = *static_cast<const Request*>(user);
    if (!request.on_head_line) return size * count;
    return request.on_head_line(std::string_view(data, size * count)) ? size * count : 0;
}

}  // namespace

std::expected<Response, std::string> perform(const Request& request) {
    // Runs once per process, even with several threads calling; a failure is remembered and
    // refuses every later call.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    const std::string cannot_start = "the HTTP client could not start";
    if (!initialised) return std::unexpected(cannot_start);
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return std::unexpected(cannot_start);
    CURL* c = curl.get();

    curl_slist* raw_headers = nullptr;
    for (const auto& header : request.headers) raw_headers = curl_slist_append(raw_headers, header.c_str());
    // curl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, SlistFree> headers(raw_headers);

    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    if (request.post_body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.post_body->data());
        // The explicit size lets the body hold zero bytes; curl reads it from the request's own
        // memory.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.schemes.c_str());
    // A redirect cannot leave the schemes allowed for the first URL.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.schemes.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    if (request.max_redirects > 0) curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    // Covers the whole transfer, connecting and redirects included; curl takes 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    if (request.connect_limit) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_limit->count()));
    // Worker threads: a timed-out name lookup must not raise SIGALRM in the process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, request.fail_on_error_status ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_head_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &request);

    const CURLcode code = curl_easy_perform(c);
    Response response;
    response.completed = code == CURLE_OK;
    // Set when either callback refused its data.
    response.stopped = code == CURLE_WRITE_ERROR;
    // Read after failures too: with fail_on_error_status, a 404 gives completed false and status
    // 404. It stays 0 if no response arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // curl may leave the buffer empty, so the general text for the code stands in.
    if (!response.completed) response.error = *error ? error : curl_easy_strerror(code);
    return response;
}

}  // namespace quorvane::http
