#pragma once

namespace quorvane::coord {

// The coordination registry: flags, panes, grants, remembered decisions and pending requests.
class CoordState {
public:
    CoordState() = default;
    CoordState(const CoordState&) = delete;
    CoordState& operator=(const CoordState&) = delete;
};

}  // namespace quorvane::coord
