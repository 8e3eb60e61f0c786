#include <algorithm>
#include <cstring>

#include "insight/detail/codex_usage.h"
#include "insight/detail/file_times.h"
#include "insight/detail/json_lines.h"
#include "insight/detail/regular_file.h"
#include "insight/stores.h"
#include "insight/usage_report.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

using detail::CodexLog;
using detail::CodexTokens;

// Small enough to stay in a core's own cache while its lines are parsed.
constexpr std::size_t read_chunk_bytes = 256u << 10;

bool is_string(simdjson::dom::element value, std::string_view key, std::string_view expected) {
    auto text = detail::json_get_string(value, key);
    return text && *text == expected;
}

std::optional<CodexTokens> token_event(simdjson::dom::element line) {
    if (!line.is_object()) return std::nullopt;
    auto stamp_text = detail::json_get_string(line, "timestamp");
    if (!stamp_text) return std::nullopt;
    auto stamp = parse_rfc3339(*stamp_text);
    if (!stamp) return std::nullopt;
    if (!is_string(line, "type", "event_msg")) return std::nullopt;
    simdjson::dom::element payload, info, last;
    if (line.get_object().at_key("payload").get(payload) != simdjson::SUCCESS || !payload.is_object()) return std::nullopt;
    if (!is_string(payload, "type", "token_count")) return std::nullopt;
    if (payload.get_object().at_key("info").get(info) != simdjson::SUCCESS || !info.is_object()) return std::nullopt;
    if (info.get_object().at_key("last_token_usage").get(last) != simdjson::SUCCESS) return std::nullopt;
    std::uint64_t i = detail::json_get_u64(last, "input_tokens");
    std::uint64_t c = detail::json_get_u64(last, "cached_input_tokens");
    std::uint64_t o = detail::json_get_u64(last, "output_tokens");
    std::uint64_t r = detail::json_get_u64(last, "reasoning_output_tokens");
    if (i == 0 && c == 0 && o == 0 && r == 0) return std::nullopt;
    // The agent's input count already holds the cached tokens and its output count the reasoning
    // tokens: each is counted once, the cached part as cache reads.
    const std::uint64_t cached = std::min(c, i);
    return CodexTokens{.timestamp = *stamp, .input = i - cached, .cache_read = cached, .output = o};
}

void add(const CodexTokens& event, UsageTotals& totals) {
    totals.input += event.input;
    totals.cache_read += event.cache_read;
    totals.output += event.output;
    totals.messages += 1;
    totals.found = true;
}

void add_events(simdjson::dom::parser& parser, std::string_view lines, std::vector<CodexTokens>& events) {
    detail::PaddedText text(util::utf8_lossy(lines));
    detail::for_each_json_line(parser, text, text.text().size(), [&](simdjson::dom::element line) {
        if (auto event = token_event(line)) events.push_back(*event);
    });
}

// Reads the complete lines after the consumed bytes, a chunk at a time; false when the file cannot
// be opened or read. What follows the last line feed is read again by a later scan, once it ends.
bool read_new_lines(simdjson::dom::parser& parser, const std::filesystem::path& path, CodexLog& log) {
    auto file = detail::open_regular_file(path);
    if (!file) return false;
    std::string bytes;  // what follows the last line feed read so far, then the next chunk
    for (std::uint64_t end = log.consumed;;) {
        const std::size_t kept = bytes.size();
        auto got = detail::read_chunk(*file, end, read_chunk_bytes, bytes);
        if (!got) return false;
        end += *got;
        // The kept bytes hold no line feed: only the new ones are searched.
        if (auto* last_nl = static_cast<const char*>(::memrchr(bytes.data() + kept, '\n', *got))) {
            const std::size_t complete = static_cast<std::size_t>(last_nl - bytes.data()) + 1;
            add_events(parser, std::string_view(bytes).substr(0, complete), log.events);
            log.consumed += complete;
            bytes.erase(0, complete);
        }
        if (*got < read_chunk_bytes) return true;  // the end of the file
    }
}

}  // namespace

void parse_codex_token_count(std::string_view text, UtcInstant cutoff, UsageTotals& totals) {
    simdjson::dom::parser parser;
    detail::PaddedText padded{std::string(text)};
    detail::for_each_json_line(parser, padded, text.size(), [&](simdjson::dom::element line) {
        auto event = token_event(line);
        if (event && event->timestamp >= cutoff) add(*event, totals);
    });
}

namespace detail {

UsageTotals CodexUsage::scan(const std::filesystem::path& root, UtcInstant cutoff) {
    std::vector<std::filesystem::path> paths;
    if (file_facts(root)) walk_dir_files(root, paths);
    simdjson::dom::parser parser;
    std::map<std::filesystem::path, CodexLog> recent;
    for (auto& path : paths) {
        auto facts = file_facts(path);
        if (!facts || facts->modified < cutoff || recent.contains(path)) continue;
        CodexLog log;
        if (auto known = logs_.find(path); known != logs_.end()) log = std::move(known->second);
        if (facts->size < log.consumed) log = CodexLog{};  // cut short or replaced
        if (facts->size > log.consumed && !read_new_lines(parser, path, log)) log = CodexLog{};
        std::erase_if(log.events, [&](const CodexTokens& e) { return e.timestamp < cutoff; });
        recent.emplace(std::move(path), std::move(log));
    }
    logs_ = std::move(recent);
    UsageTotals totals;
    for (const auto& [path, log] : logs_) {
        for (const auto& event : log.events) add(event, totals);
    }
    return totals;
}

}  // namespace detail
}  // namespace quorvane::insight
