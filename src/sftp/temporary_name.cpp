#include "sftp/detail/temporary_name.h"

#include "util/uuid.h"

namespace quorvane::sftp::detail {
namespace {

// Leaves room for the dot, the random part and the suffix within a 255-byte name.
constexpr std::size_t longest_kept_name = 200;

// At most `limit` bytes of `name`, never cutting a UTF-8 sequence in two.
std::string_view cut_name(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string random_hex() {
    std::string hex;
    for (char c : util::new_uuid_v4()) {
        if (c != '-') hex += c;
    }
    return hex.substr(0, 16);
}

}  // namespace

std::string temporary_beside(std::string_view target, std::string_view random_part) {
    const auto slash = target.rfind('/');
    const auto folder = slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
    const auto name = slash == std::string_view::npos ? target : target.substr(slash + 1);
    std::string temporary(folder);
    temporary += '.';
    temporary += cut_name(name, longest_kept_name);
    temporary += '.';
    temporary += random_part;
    temporary += ".qvpart";
    return temporary;
}

std::string temporary_beside(std::string_view target) { return temporary_beside(target, random_hex()); }

bool is_temporary_name(std::string_view name) {
    constexpr std::string_view suffix = ".qvpart";
    constexpr std::size_t hex_digits = 16;
    if (!name.starts_with('.') || !name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    // The dot, at least one byte of the target's name, the dot and the digits.
    if (name.size() < 1 + 1 + 1 + hex_digits) return false;
    const auto digits = name.substr(name.size() - hex_digits);
    return name[name.size() - hex_digits - 1] == '.' &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace quorvane::sftp::detail
