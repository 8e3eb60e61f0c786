#include "app/ready_windows.h"

#include <mutex>
#include <set>
#include <string>

namespace quorvane::app {
namespace {

struct ReadyWindows {
    std::mutex mutex;
    std::set<std::string, std::less<>> labels;
};

ReadyWindows& ready_windows() {
    static ReadyWindows set;
    return set;
}

}  // namespace

bool is_window_ready(std::string_view label) {
    auto& set = ready_windows();
    std::lock_guard lock(set.mutex);
    return set.labels.contains(label);
}

command::Result ui_ready(const command::Call& call) {
    auto& set = ready_windows();
    std::lock_guard lock(set.mutex);
    set.labels.insert(call.window);
    return Json(nullptr);
}

}  // namespace quorvane::app
