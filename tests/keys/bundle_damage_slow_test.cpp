// Every single-bit flip and every truncation of a small bundle is refused. Each try derives a key
// (19 MiB, two passes), so the tries are spread over the machine's cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "keys/bundle_seal.h"

namespace quorvane::keys {
namespace {

const std::string password = "pw";
const std::string not_a_bundle = "not a Quorvane export file";
const std::string wrong = "wrong master password (or corrupted file)";

struct Damage {
    std::string file;
    std::string what;
};

TEST(BundleDamage, EveryBitFlipAndTruncationIsRefused) {
    const std::string document =
        R"({"version":1,"folders":[],"servers":[],"snippets":[],"secrets":{},"keys":[],"known_hosts":null})";
    auto sealed = seal_bundle(document, password);
    ASSERT_TRUE(sealed) << sealed.error();
    ASSERT_EQ(open_bundle(*sealed, password), document);

    std::vector<Damage> damaged;
    for (std::size_t byte = 0; byte < sealed->size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            auto file = *sealed;
            file[byte] = static_cast<char>(file[byte] ^ (1 << bit));
            damaged.push_back({std::move(file), "bit " + std::to_string(bit) + " of byte " + std::to_string(byte)});
        }
    }
    for (std::size_t size = 0; size < sealed->size(); ++size) {
        damaged.push_back({sealed->substr(0, size), "cut to " + std::to_string(size) + " bytes"});
    }

    std::atomic<std::size_t> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    auto worker = [&] {
        for (std::size_t i; (i = next++) < damaged.size();) {
            const auto& d = damaged[i];
            auto opened = open_bundle(d.file, password);
            const bool header = d.file.size() <= 48 || d.file.compare(0, 5, "QVEX1") != 0;
            const auto& want = header ? not_a_bundle : wrong;
            if (!opened && opened.error() == want) continue;
            std::lock_guard lock(failures_mutex);
            failures.push_back(d.what + ": " + (opened ? "opened" : opened.error()));
        }
    };
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& t : threads) t = std::thread(worker);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " accepted, first: " << failures.front();
}

}  // namespace
}  // namespace quorvane::keys
