// The event reader on arbitrary payloads: it must never crash, and an event it accepts must read
// back the same after the daemon's writer has written it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "proto/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    auto event = quorvane::proto::read_daemon_event(payload);
    if (!event) return 0;
    auto again = quorvane::proto::read_daemon_event(quorvane::proto::serialize_daemon_event(*event));
    if (!again || !(*again == *event)) std::abort();
    return 0;
}
