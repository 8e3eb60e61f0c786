#pragma once
#include <filesystem>

namespace quorvane::platform {

// Whether this user may open a GPU render node (a `renderD*` device under `dri`). Without one the
// web engine's GL is a software rasteriser, which composites and rasterises each frame far slower
// than the engine paints it on the CPU.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace quorvane::platform
