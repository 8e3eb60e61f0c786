/*
 * Asks the vendor's usage endpoint how much of the claude account's limits is used.
 * plan_usage_fetch reads the token from the credentials file, sends one HTTPS request, gathers the
 * body through collect_body under a size cap and turns the two windows of the answer into a
 * PlanUsage. The JSON writers then give the page a fixed shape in which a missing window is null.
 * Credentials that can't be used lead to an unavailable plan, while transport, status and parse
 * failures lead to an error text.
 */
#include "insight/plan_usage.h"

#include <algorithm>
#include <limits>

#include "insight/detail/regular_file.h"
#include "insight/detail/reset_time.h"
#include "insight/rfc3339.h"
#include "insight/stores.h"
#include "http/http.h"
#include "util/json_parse.h"
#include "util/utf8.h"

#ifndef QUORVANE_AGENT_USAGE_ORIGIN
#error "QUORVANE_AGENT_USAGE_ORIGIN must name the agent vendor's API origin"
#endif

namespace quorvane::insight {
namespace {

constexpr std::chrono::milliseconds fetch_limit{10'000};
constexpr std::uint64_t max_credentials_bytes = 1 << 20;
// 4 << 20 is 4,194,304 bytes; a body of exactly that size is still accepted.
constexpr std::size_t max_body_bytes = 4 << 20;

struct Body {
    std::string bytes;
    // Lets plan_usage_fetch tell a body over the cap from a transfer that broke off for another
    // reason.
    bool too_large = false;
};

bool collect_body(Body& body, std::string_view piece) {
    // Tested before appending, so the buffer never grows past the cap, however large the piece is.
    if (body.bytes.size() + piece.size() > max_body_bytes) {
        body.too_large = true;
        return false;
    }
    body.bytes.append(piece);
    return true;
}

struct Credentials {
    std::string token;
    std::string plan;
};

// Gives nothing unless there is a non-empty access token. The plan name is optional: without a
// "subscriptionType" string it stays empty and the token is still used.
std::optional<Credentials> read_credentials(const std::filesystem::path& profile) {
    auto file = detail::open_regular_file(claude_credentials_file(profile));
    if (!file || file->size > max_credentials_bytes) return std::nullopt;
    auto text = detail::read_from(*file, 0);
    if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
    auto json = util::parse_json(*text);
    if (!json || !json->is_object()) return std::nullopt;
    auto oauth = json->find("claudeAiOauth");
    if (oauth == json->end() || !oauth->is_object()) return std::nullopt;
    Credentials c;
    if (auto plan = oauth->find("subscriptionType"); plan != oauth->end() && plan->is_string()) {
        c.plan = plan->get<std::string>();
    }
    auto token = oauth->find("accessToken");
    if (token == oauth->end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    c.token = token->get<std::string>();
    return c;
}

std::optional<std::int64_t> reset_from_text(const std::string& text) {
    auto instant = parse_rfc3339(text);
    if (!instant) return std::nullopt;
    // Floor rounds towards the past on both sides of 1970: 1.9 ms becomes 1, and -0.5 ms becomes
    // -1, where a plain cast would give 0.
    return std::chrono::floor<std::chrono::milliseconds>(*instant).time_since_epoch().count();
}

// The pointer refers into the given object and is valid only while that object lives unchanged.
// Null stands for a missing key and for a value that is no object.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

UsageEndpoint vendor_usage_endpoint() { return {QUORVANE_AGENT_USAGE_ORIGIN, ""}; }

std::optional<LimitWindow> parse_limit_window(const Json* value) {
    if (!value || !value->is_object() || value->empty()) return std::nullopt;
    const Json* share = member(*value, "utilization");
    // "used_percentage" counts only when "utilization" is missing or not a number, so a null
    // "utilization" still falls back.
    if (!share || !share->is_number()) share = member(*value, "used_percentage");
    if (!share || !share->is_number()) return std::nullopt;
    LimitWindow w;
    // A share of 130 becomes 100 and one of -2 becomes 0, which keeps the range promised for
    // used_percent.
    w.used_percent = std::clamp(share->get<double>(), 0.0, 100.0);
    if (const Json* reset = member(*value, "resets_at")) {
        // Text is read as a date-time, other values by reset_time_ms. Text that can't be parsed
        // leaves only the reset time empty; the window and its share are kept.
        w.resets_at_ms = reset->is_string() ? reset_from_text(reset->get<std::string>()) : detail::reset_time_ms(*reset);
    }
    return w;
}

void write_limit_window(Json& object, std::string_view key, const std::optional<LimitWindow>& window) {
    // Indexing creates the key, so it is present in the output even when the window is null.
    Json& out = object[std::string(key)];
    if (!window) {
        out = nullptr;
        return;
    }
    out = Json::object();
    out["usedPercent"] = window->used_percent;
    out["resetsAtMs"] = window->resets_at_ms ? Json(*window->resets_at_ms) : Json(nullptr);
}

Json plan_usage_json(const PlanUsage& usage) {
    Json j = Json::object();
    j["available"] = usage.available;
    j["plan"] = usage.plan;
    write_limit_window(j, "session", usage.session);
    write_limit_window(j, "weekly", usage.weekly);
    return j;
}

std::expected<PlanUsage, std::string> plan_usage_fetch(const UsageEndpoint& endpoint) {
    auto profile = profile_dir();
    if (!profile) return std::unexpected(std::string("no home dir"));
    auto credentials = read_credentials(*profile);
    // No usable login is an ordinary state: the default PlanUsage has available false, and no
    // request is sent.
    if (!credentials) return PlanUsage{};

    // The appended path begins with a slash, so the origin must not end in one.
    const std::string url = endpoint.origin + "/api/oauth/usage";
    Body body;
    http::Request request;
    request.url = url;
    request.headers = {"Authorization: Bearer " + credentials->token, "anthropic-beta: oauth-2025-04-20",
                       "User-Agent: claude-code/2.1.0"};
    // The token goes to this origin only: no redirect is followed and no other scheme is spoken.
    request.schemes = "https";
    request.time_limit = fetch_limit;
    request.ca_file = endpoint.ca_file;
    // The callback holds a reference to body, which must therefore outlive the perform call below.
    request.on_body = [&body](std::string_view piece) { return collect_body(body, piece); };
    auto response = http::perform(request);
    if (!response) return std::unexpected("plan usage: " + response.error());
    const long status = response->status;
    // Checked before completeness, so an HTTP error is reported by its status even if its body was
    // cut short.
    if (status >= 400) return std::unexpected("plan usage: " + url + ": status code " + std::to_string(status));
    if (!response->completed) {
        if (body.too_large) return std::unexpected(std::string("plan usage parse: response body too large"));
        // A head already in means the time ran out while the body was read.
        if (status > 0) return std::unexpected("plan usage parse: " + response->error);
        return std::unexpected("plan usage: " + response->error);
    }
    auto answer = util::parse_json(body.bytes);
    if (!answer) return std::unexpected("plan usage parse: Failed to read JSON: " + answer.error());

    PlanUsage usage;
    usage.available = true;
    usage.plan = credentials->plan;
    // A window missing from the answer leaves its field empty and doesn't fail the fetch.
    usage.session = parse_limit_window(member(*answer, "five_hour"));
    usage.weekly = parse_limit_window(member(*answer, "seven_day"));
    return usage;
}

}  // namespace quorvane::insight
