#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

// Gives the test its own HOME, XDG folders and QUORVANE_RUNTIME_DIR in a fresh temporary folder,
// so nothing touches the user's real data, daemon or sockets. Restores the old values on exit.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path data_home() const { return root_ / "data"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh, empty temporary folder removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quorvane::test
