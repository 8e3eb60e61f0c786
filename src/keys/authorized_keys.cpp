#include "keys/authorized_keys.h"

#include "util/utf8.h"

namespace quorvane::keys {

std::filesystem::path public_key_path(const std::filesystem::path& private_or_public) {
    if (private_or_public.native().ends_with(".pub")) return private_or_public;
    return private_or_public.native() + ".pub";
}

std::expected<std::string, std::string> key_from_public_file(std::string_view text) {
    const auto key = util::trim_white_space(text);
    if (key.empty()) return std::unexpected(std::string("public key file is empty"));
    if (key.find("PRIVATE KEY") != std::string_view::npos) {
        return std::unexpected(std::string("public key file holds a private key"));
    }
    if (key.find_first_of("\r\n") != std::string_view::npos) {
        return std::unexpected(std::string("public key file holds more than one line"));
    }
    return std::string(key);
}

std::string remote_key_folder(const std::optional<std::string>& home) {
    if (!home || home->empty()) return ".ssh";
    std::string base = *home;
    while (base.ends_with('/')) base.pop_back();
    return base + "/.ssh";
}

bool holds_key(std::string_view content, std::string_view key) {
    std::size_t at = 0;
    while (at < content.size()) {
        auto end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        if (util::trim_white_space(content.substr(at, end - at)) == key) return true;
        at = end + 1;
    }
    return false;
}

std::string text_to_append(const RemoteKeys& remote, std::string_view key) {
    // A read that stopped short, or a file past the read limit, may not end where we think.
    const bool ends_in_line_feed = !remote.content.empty() && remote.content.size() >= remote.reported_size &&
                                   remote.content.back() == '\n';
    std::string text;
    if (remote.opened && !ends_in_line_feed) text += '\n';
    text += key;
    text += '\n';
    return text;
}

}  // namespace quorvane::keys
