#pragma once
// The counts that both usage reports carry to the page, the price table, and the
// test whether a working folder belongs to a project folder. Pure: no file, lock or network.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace quorvane::insight {

// The counts of one report line: the whole total or one project. Written in this field order.
struct UsageTotals {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cache_read = 0;
    std::uint64_t cache_write = 0;
    double cost_usd = 0.0;
    std::uint64_t messages = 0;
    bool found = false;
};

struct UsageReport {
    UsageTotals total;
    std::vector<UsageTotals> by_project;  // one per requested project, in their order
    UsageTotals codex;                    // Codex's part of the total, on its own
};

// US dollars per token.
struct ModelRates {
    double input = 0;
    double output = 0;
    double cache_write = 0;
    double cache_read = 0;
};

// The tokens of one request: what it sent (new input, cache writes, cache reads) and what it got.
struct MessageTokens {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cache_write = 0;
    std::uint64_t cache_read = 0;
};

// The rates of `model` for a request that sent `prompt_tokens` in all (input and both cache kinds):
// the published rates of a model id the price table knows (matched by its start, ASCII letters in
// any case), with its long-request rates when the request is past their threshold; otherwise the
// rates of its family: a name holding "opus" (after full Unicode lower-casing) is opus, else one
// holding "haiku" is haiku, anything else sonnet.
ModelRates model_pricing(std::string_view model, std::uint64_t prompt_tokens);

// The request priced at the rates of `model` for its size, products added from left to right
// (input, output, cache write, cache read).
double message_cost(std::string_view model, const MessageTokens& tokens);

// Keeps `codex` as the report's Codex part and adds its counts to the total; Codex use is not
// priced and writes no cache. A counted Codex line makes the total found.
void add_codex_part(UsageReport& report, const UsageTotals& codex);

// Backslashes become "/", trailing "/" go, ASCII letters are lower-cased; nothing is resolved.
std::string normalize_path_key(std::string_view path);

// True when `folder` is `project` or lies below it, compared by their keys; an empty project key
// contains nothing.
bool path_within(std::string_view folder, std::string_view project);
// The same on keys that `normalize_path_key` already gave.
bool path_key_within(std::string_view folder_key, std::string_view project_key);

// {"input":…,"output":…,"cacheRead":…,"cacheWrite":…,"costUsd":…,"messages":…,"found":…}
Json usage_totals_json(const UsageTotals& totals);
// {"total":{…},"byProject":[…],"codex":{…}}
Json usage_report_json(const UsageReport& report);

}  // namespace quorvane::insight
