#include "sftp/detail/remote_path.h"
#include "sftp/sftp.h"

namespace quorvane::sftp {
namespace {

constexpr std::uint8_t deepest_folder = 4;  // the root is 0

struct PendingFolder {
    std::string path;
    std::uint8_t depth = 0;
};

}  // namespace

boost::asio::awaitable<void> sftp_walk_remote(const SftpClient& client, std::string root, std::vector<WalkRecord>& records) {
    std::vector<PendingFolder> stack;
    stack.push_back({std::move(root), 0});
    while (!stack.empty()) {
        auto folder = std::move(stack.back());
        stack.pop_back();
        auto entries = co_await client.read_dir(folder.path);
        if (!entries) continue;
        for (const auto& e : *entries) {
            if (e.name == "." || e.name == "..") continue;
            auto path = detail::join_remote(folder.path, e.name);
            if (e.attrs.is_dir()) {
                if (folder.depth < deepest_folder) stack.push_back({std::move(path), static_cast<std::uint8_t>(folder.depth + 1)});
            } else if (e.name.size() >= 6 && e.name.ends_with(".jsonl")) {
                records.push_back({e.attrs.mtime.value_or(0), std::move(path)});
            }
        }
    }
}

}  // namespace quorvane::sftp
