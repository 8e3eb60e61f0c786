#pragma once
#include <unistd.h>

#include <utility>

namespace quorvane::util {

// Owns one file descriptor and closes it.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd o) noexcept {
        swap(o);
        return *this;
    }
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset() noexcept { UniqueFd().swap(*this); }
    void swap(UniqueFd& o) noexcept { std::swap(fd_, o.fd_); }

private:
    int fd_;
};

}  // namespace quorvane::util
