#pragma once
// Output as a busy build prints it: printable lines of about a hundred bytes, for the benches that
// push a file through a terminal.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane::bench {

// Writes at least `bytes` of such lines to `path`; false when the file could not be written whole.
inline bool write_build_log(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (unsigned n = 0; written < bytes && out; ++n) {
        const std::string line = "[" + std::to_string(n) + "] compiling src/module_" + std::to_string(n % 977) +
                                 ".cpp -O2 -Wall -Wextra ........................................................\n";
        out << line;
        written += line.size();
    }
    return static_cast<bool>(out.flush());
}

}  // namespace quorvane::bench
