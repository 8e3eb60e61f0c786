#include "app/webhook.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <memory>

#include "command/runtime.h"

namespace quorvane::app {
namespace {

constexpr long webhook_limit_ms = 10'000;

struct CurlFree {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* s) const noexcept { curl_slist_free_all(s); }
};

// Watches the answers' heads. The answer's body is never read: once the final head is in, the
// transfer is ended on purpose, so a receiver that trickles its body cannot hold the call.
struct HeadWatch {
    bool interim_head = false;
    bool final_head_done = false;
    std::string location;  // of the answer's head, as sent
};

bool is_location_line(std::string_view line) {
    constexpr std::string_view name = "location:";
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* watch = static_cast<HeadWatch*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // An interim (1xx) head is followed by the answer's own head.
        auto space = line.find(' ');
        char first_digit = (space != std::string_view::npos && line.size() > space + 1) ? line[space + 1] : '0';
        watch->interim_head = first_digit == '1';
        watch->location.clear();
        return size * count;
    }
    // The client only works out a redirect's target once the whole answer is in, which it never is.
    if (is_location_line(line)) watch->location = trimmed(line.substr(std::string_view("location:").size()));
    if (line == "\r\n" || line == "\n") {
        if (!watch->interim_head) {
            watch->final_head_done = true;
            return 0;  // ends the transfer: everything needed has arrived
        }
    }
    return size * count;
}

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::string json_body(const std::string& text) {
    Json body;
    body["content"] = text;
    body["message"] = text;
    body["text"] = text;
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::expected<void, std::string> webhook_post(std::string url, std::string text, std::optional<std::string> format) {
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curl_ready) return std::unexpected(std::string("webhook: the HTTP client could not start"));

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("webhook: the HTTP client could not start"));
    CURL* c = curl.get();

    const bool plain = format && *format == "text";
    std::string body = plain ? text : json_body(text);
    curl_slist* raw_headers = nullptr;
    if (plain) {
        raw_headers = curl_slist_append(raw_headers, "Content-Type: text/plain; charset=utf-8");
        raw_headers = curl_slist_append(raw_headers, "X-Title: Quorvane");
    } else {
        raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    }
    // curl adds "Expect: 100-continue" to larger POST bodies; no header of ours beyond those above.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, SlistFree> headers(raw_headers);

    HeadWatch watch;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The address is the one the user configured: a receiver's redirect could send the message, and
    // on 307 or 308 its body, anywhere, so none is followed and the answer says where it pointed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, webhook_limit_ms);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &watch);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && watch.final_head_done)) {
        std::string description = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
        return std::unexpected("webhook: " + description);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = status >= 300 && status < 400 && !watch.location.empty();
    if (status < 400 && !redirect) return {};

    std::string message = "webhook: " + url + ": status code " + std::to_string(status);
    if (redirect) message += " (redirect to " + watch.location + " not followed)";
    return std::unexpected(message);
}

boost::asio::awaitable<command::Result> send_webhook(const command::CallWith<SendWebhookArgs>& call) {
    std::string url = call.args.url;
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        co_return std::unexpected(std::string("webhook URL must start with http(s)://"));
    }
    auto post = [url = std::move(url), text = call.args.text,
                 format = call.args.format]() mutable {
        return webhook_post(std::move(url), std::move(text), std::move(format));
    };
    auto sent = co_await command::run_waiting(call.app.runtime, post);
    if (!sent) co_return std::unexpected(sent.error());
    co_return Json(nullptr);
}

}  // namespace quorvane::app
