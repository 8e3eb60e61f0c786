#include "sftp/detail/remote_path.h"

namespace quorvane::sftp::detail {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string join_remote(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (folder.empty() || folder.back() != '/') path += '/';
    path += name;
    return path;
}

bool is_plain_name(std::string_view text) {
    if (text.empty() || is_separator(text.front())) return false;
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return false;
    std::size_t end = 0;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const auto first = text.substr(0, end);
    if (first == "." || first == "..") return false;
    // What follows the name may only be separators and "." parts.
    std::size_t at = end;
    while (at < text.size()) {
        while (at < text.size() && is_separator(text[at])) ++at;
        std::size_t part_end = at;
        while (part_end < text.size() && !is_separator(text[part_end])) ++part_end;
        const auto part = text.substr(at, part_end - at);
        if (!part.empty() && part != ".") return false;
        at = part_end;
    }
    return true;
}

}  // namespace quorvane::sftp::detail
