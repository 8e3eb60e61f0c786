/*
 * Walks the device folder and stops at the first render node open to reading and writing; a
 * missing or unreadable folder gives false, not an exception.
 */
#include "platform/gpu_render_node.h"

#include <unistd.h>

namespace quorvane::platform {

bool has_gpu_render_node(const std::filesystem::path& dri) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with("renderD")) continue;
        if (::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

}  // namespace quorvane::platform
