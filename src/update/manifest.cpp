/*
 * Turns the text of a release manifest into the one `Release` meant for a given platform. Each
 * required part is checked for presence and type before it is read, and the first one that fails
 * decides the error. The signature is only required to be there; its content is not examined here.
 */
#include "update/manifest.h"

#include "util/json.h"

namespace quorvane::update {
namespace {

std::unexpected<std::string> failure(std::string_view why) { return std::unexpected("manifest: " + std::string(why)); }

std::string optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    // A missing entry and one of another type both give an empty string, so callers need a single
    // test for either.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string_view platform_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

std::expected<Release, std::string> read_manifest(std::string_view text, std::string_view target) {
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // tests.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return failure("not a JSON object");
    auto version = doc.find("version");
    // The type is tested before `get`, which would throw on a number, for instance.
    if (version == doc.end() || !version->is_string() || version->get<std::string>().empty()) {
        return failure("no version");
    }
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return failure("no platforms");
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end() || !entry->is_object()) return failure("no package for " + std::string(target));
    std::string url = optional_text(*entry, "url");
    std::string signature = optional_text(*entry, "signature");
    // Also catches a missing address, since an empty string lacks the prefix.
    if (!url.starts_with("https://")) return failure("the package address must start with https://");
    if (signature.empty()) return failure("no signature for " + std::string(target));
    return Release{version->get<std::string>(), optional_text(doc, "notes"), optional_text(doc, "pub_date"), url,
                   signature};
}

}  // namespace quorvane::update
