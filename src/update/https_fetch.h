#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace quorvane::update {

struct FetchLimits {
    std::size_t max_bytes;
    std::chrono::milliseconds whole;  // the whole transfer
};

// GETs an https address (redirects followed to https only) and returns the body; `ca_file`, when
// not empty, is the only certificate authority trusted. A status of 400 or more, a body over the
// limit, or a transfer past the time limit fails with the client's description. Blocking.
std::expected<std::string, std::string> fetch_https(const std::string& url, const std::string& ca_file,
                                                    FetchLimits limits);

}  // namespace quorvane::update
