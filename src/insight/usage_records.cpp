#include "insight/usage_records.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quorvane::insight {
namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-cased `text` contains `lower_word`. ASCII text, the usual model name, is
// compared in place; other text is lower-cased by the full Unicode rules first.
bool contains_lowered(std::string_view text, std::string_view lower_word) {
    if (!is_ascii(text)) {
        std::string lowered;
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(lowered);
        return lowered.find(lower_word) != std::string::npos;
    }
    auto it = std::search(text.begin(), text.end(), lower_word.begin(), lower_word.end(),
                          [](char a, char b) { return ascii_lower(a) == b; });
    return it != text.end();
}

ModelRates per_token(double input, double output, double cache_write, double cache_read) {
    constexpr double per_million = 1'000'000.0;
    return {input / per_million, output / per_million, cache_write / per_million, cache_read / per_million};
}

}  // namespace

ModelRates model_pricing(std::string_view model) {
    if (contains_lowered(model, "opus")) return per_token(15, 75, 18.75, 1.5);
    if (contains_lowered(model, "haiku")) return per_token(0.8, 4, 1.0, 0.08);
    return per_token(3, 15, 3.75, 0.3);
}

double message_cost(const ModelRates& rates, std::uint64_t input, std::uint64_t output, std::uint64_t cache_write,
                    std::uint64_t cache_read) {
    return static_cast<double>(input) * rates.input + static_cast<double>(output) * rates.output +
           static_cast<double>(cache_write) * rates.cache_write + static_cast<double>(cache_read) * rates.cache_read;
}

std::string normalize_path_key(std::string_view path) {
    std::string key(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    while (!key.empty() && key.back() == '/') key.pop_back();
    for (char& c : key) c = ascii_lower(c);
    return key;
}

bool path_within(std::string_view folder, std::string_view project) {
    return path_key_within(normalize_path_key(folder), normalize_path_key(project));
}

bool path_key_within(std::string_view folder_key, std::string_view project_key) {
    if (project_key.empty()) return false;
    if (folder_key == project_key) return true;
    return folder_key.size() > project_key.size() && folder_key.starts_with(project_key) &&
           folder_key[project_key.size()] == '/';
}

Json usage_totals_json(const UsageTotals& t) {
    Json j = Json::object();
    j["input"] = t.input;
    j["output"] = t.output;
    j["cacheRead"] = t.cache_read;
    j["cacheWrite"] = t.cache_write;
    j["costUsd"] = t.cost_usd;
    j["messages"] = t.messages;
    j["found"] = t.found;
    return j;
}

Json usage_report_json(const UsageReport& report) {
    Json by_project = Json::array();
    for (const auto& p : report.by_project) by_project.push_back(usage_totals_json(p));
    Json j = Json::object();
    j["total"] = usage_totals_json(report.total);
    j["byProject"] = std::move(by_project);
    return j;
}

}  // namespace quorvane::insight
