// The daemon's request reader on arbitrary payloads: it must never crash, and a request it
// accepts must read back the same after the application's writer has written it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "proto/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    auto request = quorvane::proto::read_daemon_request(payload);
    if (!request) return 0;
    auto again = quorvane::proto::read_daemon_request(quorvane::proto::serialize_daemon_request(*request));
    if (!again || !(*again == *request)) std::abort();
    return 0;
}
