#include <algorithm>
#include <cstring>

#include "insight/detail/file_times.h"
#include "insight/detail/regular_file.h"
#include "insight/detail/reset_time.h"
#include "insight/plan_usage.h"
#include "insight/stores.h"
#include "util/clock.h"
#include "util/json_parse.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t newest_files_examined = 5;
constexpr std::uint64_t tail_bytes = 256 * 1024;
constexpr std::uint64_t session_window_max_minutes = 1440;

struct Windows {
    std::optional<LimitWindow> session;
    std::optional<LimitWindow> weekly;
};

bool goes_to_weekly(const Json& window) {
    auto minutes = window.find("window_minutes");
    if (minutes == window.end()) return false;
    if (minutes->is_number_unsigned()) return minutes->get<std::uint64_t>() > session_window_max_minutes;
    if (minutes->is_number_integer()) return minutes->get<std::int64_t>() > static_cast<std::int64_t>(session_window_max_minutes);
    return false;
}

Windows read_windows(const Json& rate_limits, std::int64_t now_ms) {
    Windows w;
    if (!rate_limits.is_object() || rate_limits.empty()) return w;
    for (const char* key : {"primary", "secondary"}) {
        auto item = rate_limits.find(key);
        if (item == rate_limits.end() || item->is_null() || !item->is_object()) continue;
        auto share = item->find("used_percent");
        if (share == item->end() || !share->is_number()) continue;
        LimitWindow window;
        window.used_percent = std::clamp(share->get<double>(), 0.0, 100.0);
        if (auto reset = item->find("resets_at"); reset != item->end()) window.resets_at_ms = detail::reset_time_ms(*reset);
        // A window whose reset has passed has ended: its share no longer applies.
        if (window.resets_at_ms && *window.resets_at_ms < now_ms) continue;
        (goes_to_weekly(*item) ? w.weekly : w.session) = window;
    }
    return w;
}

// The entry of the newest qualifying snapshot line of one log text, read from its end.
std::optional<AgentPlan> plan_from_text(std::string_view text, std::int64_t now_ms) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find("\"rate_limits\"") == std::string_view::npos) continue;
        auto line = util::parse_json(*it);
        if (!line || !line->is_object() || line->empty()) continue;
        auto payload = line->find("payload");
        if (payload == line->end() || !payload->is_object() || payload->empty()) continue;
        auto limits = payload->find("rate_limits");
        if (limits == payload->end()) continue;
        Windows w = read_windows(*limits, now_ms);
        if (!w.session && !w.weekly) continue;
        AgentPlan plan{"codex", "", w.session, w.weekly};
        if (auto type = limits->find("plan_type"); type != limits->end() && type->is_string()) {
            plan.plan = type->get<std::string>();
        }
        return plan;
    }
    return std::nullopt;
}

std::optional<std::string> log_tail(const fs::path& path) {
    auto file = detail::open_regular_file(path);
    if (!file) return std::nullopt;
    auto bytes = detail::read_from(*file, file->size > tail_bytes ? file->size - tail_bytes : 0);
    if (!bytes) return std::nullopt;
    return util::utf8_lossy(*bytes);
}

std::optional<AgentPlan> codex_plan() {
    auto profile = profile_dir();
    if (!profile) return std::nullopt;
    auto root = codex_sessions_dir(*profile);
    if (!detail::file_facts(root)) return std::nullopt;
    std::vector<fs::path> paths;
    walk_dir_files(root, paths);
    std::vector<std::pair<UtcInstant, fs::path>> dated;
    for (auto& path : paths) {
        if (auto facts = detail::file_facts(path)) dated.emplace_back(facts->modified, std::move(path));
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (dated.size() > newest_files_examined) dated.resize(newest_files_examined);
    const std::int64_t now_ms = std::max<std::int64_t>(util::now_unix_ms(), 0);
    for (const auto& [modified, path] : dated) {
        auto text = log_tail(path);
        if (!text) continue;
        if (auto plan = plan_from_text(*text, now_ms)) return plan;
    }
    return std::nullopt;
}

}  // namespace

std::vector<AgentPlan> codex_rate_limits(const UsageEndpoint& endpoint) {
    std::vector<AgentPlan> plans;
    if (auto claude = plan_usage_fetch(endpoint); claude && claude->available) {
        plans.push_back({"claude", claude->plan, claude->session, claude->weekly});
    }
    if (auto codex = codex_plan()) plans.push_back(std::move(*codex));
    return plans;
}

Json agent_plans_json(const std::vector<AgentPlan>& plans) {
    Json list = Json::array();
    for (const auto& p : plans) {
        Json entry = Json::object();
        entry["agent"] = p.agent;
        entry["plan"] = p.plan;
        write_limit_window(entry, "session", p.session);
        write_limit_window(entry, "weekly", p.weekly);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace quorvane::insight
