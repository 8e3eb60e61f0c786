#include "util/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "util/os_error.h"

namespace quorvane::util {

std::string new_uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    std::size_t filled = 0;
    while (filled < b.size()) {
        ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without the OS random source no id can be trusted to be unique: nothing sensible goes on.
            throw std::runtime_error("getrandom: " + last_os_error_text());
        }
        filled += static_cast<std::size_t>(n);
    }
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;

    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xf];
    }
    return out;
}

}  // namespace quorvane::util
