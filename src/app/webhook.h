#pragma once
#include <expected>
#include <optional>
#include <string>

#include "command/call.h"

namespace quorvane::app {

struct SendWebhookArgs {
    std::string url;
    std::string text;
    std::optional<std::string> format;
    static constexpr auto fields() {
        return std::tuple{command::arg("url", &SendWebhookArgs::url),
                          command::arg("text", &SendWebhookArgs::text),
                          command::arg("format", &SendWebhookArgs::format)};
    }
};

// Command `send_webhook`: checks the address, then posts on the waiting pool, so receivers that
// never answer cannot hold the threads that file work needs.
boost::asio::awaitable<command::Result> send_webhook(const command::CallWith<SendWebhookArgs>& call);

// Builds, sends and judges one POST with a fresh client, bounded by 10 seconds up to the answer's
// head. No redirect is followed: a redirect's answer is a failure naming where it pointed. Failures
// read "webhook: " and the client's description. Blocking.
std::expected<void, std::string> webhook_post(std::string url, std::string text, std::optional<std::string> format);

}  // namespace quorvane::app
