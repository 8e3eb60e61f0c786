#include "app/webhook.h"

#include <cctype>
#include <chrono>
#include <memory>

#include "command/runtime.h"
#include "http/http.h"

namespace quorvane::app {
namespace {

constexpr std::chrono::milliseconds webhook_limit{10'000};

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

// False once the final head is in: that ends the transfer, as everything needed has arrived.
bool on_head_line(HeadWatch& watch, std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // An interim (1xx) head is followed by the answer's own head.
        auto space = line.find(' ');
        char first_digit = (space != std::string_view::npos && line.size() > space + 1) ? line[space + 1] : '0';
        watch.interim_head = first_digit == '1';
        watch.location.clear();
        return true;
    }
    // The client only works out a redirect's target once the whole answer is in, which it never is.
    if (is_location_line(line)) watch.location = trimmed(line.substr(std::string_view("location:").size()));
    if ((line == "\r\n" || line == "\n") && !watch.interim_head) {
        watch.final_head_done = true;
        return false;
    }
    return true;
}

std::string json_body(const std::string& text) {
    Json body;
    body["content"] = text;
    body["message"] = text;
    body["text"] = text;
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::expected<void, std::string> webhook_post(std::string url, std::string text, std::optional<std::string> format) {
    const bool plain = format && *format == "text";
    std::string body = plain ? text : json_body(text);
    HeadWatch watch;
    http::Request request;
    request.url = url;
    request.post_body = body;
    if (plain) {
        request.headers = {"Content-Type: text/plain; charset=utf-8", "X-Title: Quorvane"};
    } else {
        request.headers = {"Content-Type: application/json"};
    }
    // curl adds "Expect: 100-continue" to larger POST bodies; no header of ours beyond those above.
    request.headers.push_back("Expect:");
    // The address is the one the user configured: a receiver's redirect could send the message, and
    // on 307 or 308 its body, anywhere, so none is followed and the answer says where it pointed.
    request.schemes = "http,https";
    request.time_limit = webhook_limit;
    request.on_head_line = [&watch](std::string_view line) { return on_head_line(watch, line); };
    auto response = http::perform(request);
    if (!response) return std::unexpected("webhook: " + response.error());
    if (!response->completed && !(response->stopped && watch.final_head_done)) {
        return std::unexpected("webhook: " + response->error);
    }
    const long status = response->status;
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
