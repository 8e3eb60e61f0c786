#include "insight/detail/claude_log.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "insight/detail/json_lines.h"
#include "insight/detail/regular_file.h"
#include "insight/usage_records.h"

namespace quorvane::insight::detail {
namespace {

std::optional<UsageRecord> claude_record(simdjson::dom::element line) {
    if (!line.is_object()) return std::nullopt;
    auto stamp_text = json_get_string(line, "timestamp");
    if (!stamp_text) return std::nullopt;
    auto stamp = parse_rfc3339(*stamp_text);
    if (!stamp) return std::nullopt;

    // A line without "message" carries the message's members itself.
    simdjson::dom::element message = line;
    if (simdjson::dom::element member; line.get_object().at_key("message").get(member) == simdjson::SUCCESS) {
        message = member;
    }
    simdjson::dom::element usage;
    if (!message.is_object() || message.get_object().at_key("usage").get(usage) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    UsageRecord r;
    r.input = json_get_u64(usage, "input_tokens");
    r.output = json_get_u64(usage, "output_tokens");
    r.cache_creation = json_get_u64(usage, "cache_creation_input_tokens");
    r.cache_read = json_get_u64(usage, "cache_read_input_tokens");
    if (r.input == 0 && r.output == 0 && r.cache_creation == 0 && r.cache_read == 0) return std::nullopt;

    std::string_view id = json_get_string(message, "id").value_or("");
    std::string_view request_id = json_get_string(line, "requestId").value_or("");
    if (!id.empty() || !request_id.empty()) {
        r.key.reserve(id.size() + 1 + request_id.size());
        r.key.append(id).append(":").append(request_id);
        r.key_hash = std::hash<std::string>{}(r.key);
    }
    auto rates = model_pricing(json_get_string(message, "model").value_or("sonnet"));
    r.cwd_key = normalize_path_key(json_get_string(line, "cwd").value_or(""));
    r.cost_usd = message_cost(rates, r.input, r.output, r.cache_creation, r.cache_read);
    r.timestamp = *stamp;
    return r;
}

void forget(ClaudeLogEntry& entry) {
    entry.records.clear();
    entry.consumed = 0;
}

void read_new_lines(simdjson::dom::parser& parser, const std::filesystem::path& path, ClaudeLogEntry& entry) {
    auto file = open_regular_file(path);
    if (!file) return forget(entry);
    auto bytes = read_from(*file, entry.consumed, simdjson::SIMDJSON_PADDING);
    if (!bytes) return forget(entry);
    auto* last_nl = static_cast<const char*>(::memrchr(bytes->data(), '\n', bytes->size()));
    if (!last_nl) return;  // the line being written is read once it ends
    std::size_t complete = static_cast<std::size_t>(last_nl - bytes->data()) + 1;
    // Only the complete lines need be valid: a character half written after them is read later.
    if (!simdjson::validate_utf8(bytes->data(), complete)) return forget(entry);
    PaddedText text(std::move(*bytes));
    for_each_json_line(parser, text, complete, [&](simdjson::dom::element line) {
        if (auto record = claude_record(line)) entry.records.push_back(std::move(*record));
    });
    entry.consumed += complete;
}

}  // namespace

void refresh_claude_log(simdjson::dom::parser& parser, const std::filesystem::path& path, std::uint64_t size,
                        UtcInstant cutoff, ClaudeLogEntry& entry) {
    if (size < entry.consumed) forget(entry);
    if (size > entry.consumed) read_new_lines(parser, path, entry);
    std::erase_if(entry.records, [cutoff](const UsageRecord& r) { return r.timestamp < cutoff; });
}

}  // namespace quorvane::insight::detail
