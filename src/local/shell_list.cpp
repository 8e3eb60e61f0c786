#include "local/shell_list.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvane::local {
namespace {

constexpr const char* shells_list_path = "/etc/shells";

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> shell_choices(std::string_view list_text,
                                       const std::function<bool(const std::string&)>& usable) {
    std::vector<std::string> out;
    while (!list_text.empty()) {
        const auto end = list_text.find('\n');
        std::string_view line = list_text.substr(0, end);
        list_text = end == std::string_view::npos ? std::string_view{} : list_text.substr(end + 1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty() || line.front() != '/') continue;
        std::string path(line);
        if (std::find(out.begin(), out.end(), path) != out.end() || !usable(path)) continue;
        out.push_back(std::move(path));
    }
    return out;
}

command::Result local_shells(const command::Call&) {
    std::ifstream in(shells_list_path);
    std::stringstream text;
    text << in.rdbuf();
    Json out = Json::array();
    const auto executable = [](const std::string& p) { return ::access(p.c_str(), X_OK) == 0; };
    for (auto& shell : shell_choices(text.str(), executable)) out.push_back(shell);
    return out;
}

}  // namespace quorvane::local
