#pragma once
// The agent a request comes from, for as long as it waits for the answer. The prompts a request
// opens for the user are held here, so that when its agent goes away they are taken down: an
// answer given after that must not act for nobody.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::coord {

class Asker {
public:
    Asker() = default;
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;

    // Notes the open prompt `request_id`; false once the agent has gone, when none may open.
    bool hold_prompt(const std::string& request_id) {
        std::lock_guard lock(mutex_);
        if (gone_) return false;
        held_.push_back(request_id);
        return true;
    }

    void release_prompt(const std::string& request_id) {
        std::lock_guard lock(mutex_);
        std::erase(held_, request_id);
    }

    // The agent has gone: the prompts it still held. No prompt opens for it after this.
    std::vector<std::string> leave() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        return std::exchange(held_, {});
    }

private:
    std::mutex mutex_;
    bool gone_ = false;
    std::vector<std::string> held_;
};

class CoordState;

// The agent of `asker` went away: its open prompts end at once as unanswered, and the page takes
// each one down.
void drop_prompts_of(CoordState& state, Asker& asker);

}  // namespace quorvane::coord
