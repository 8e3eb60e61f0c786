/*
 * Stamps each message with the UTC time to the second and flushes it to standard error before
 * returning to the caller.
 */
#include "daemond/log.h"

#include <ctime>
#include <iostream>

namespace quorvane::daemond {

void log_line(std::string_view text) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::cerr << stamp << " quorvane-daemon: " << text << std::endl;
}

}  // namespace quorvane::daemond
