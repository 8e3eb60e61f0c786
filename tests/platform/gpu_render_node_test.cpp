// Whether the window takes the machine for one with a GPU, from a folder of device names made to
// look like /dev/dri.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gpu_render_node.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

struct DriCase {
    const char* name;
    std::vector<std::string> devices;  // made as files open to their owner
    bool want;
};

TEST(GpuRenderNode, ARenderNodeThisUserMayOpenIsAGpu) {
    const std::vector<DriCase> cases = {
        {"no devices", {}, false},
        {"a display card without a render node", {"card0"}, false},
        {"a render node", {"card0", "renderD128"}, true},
    };
    for (const auto& c : cases) {
        TempHome home;
        const fs::path dri = home.root() / "dri";
        fs::create_directories(dri);
        for (const auto& device : c.devices) write_file(dri / device, "");
        EXPECT_EQ(platform::has_gpu_render_node(dri), c.want) << c.name;
    }
}

TEST(GpuRenderNode, NoFolderOrAClosedNodeIsNoGpu) {
    TempHome home;
    EXPECT_FALSE(platform::has_gpu_render_node(home.root() / "missing"));
    if (::geteuid() == 0) GTEST_SKIP() << "root may open a device whatever its mode";
    const fs::path dri = home.root() / "dri";
    write_file(dri / "renderD128", "");
    fs::permissions(dri / "renderD128", fs::perms::none);
    EXPECT_FALSE(platform::has_gpu_render_node(dri));
}

}  // namespace
}  // namespace quorvane::test
