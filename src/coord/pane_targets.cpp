/*
 * Decides which panes one asker may address and turns a request's target text into one of them.
 * The list reply and target lookup share the same filtered copy, so a pane missing from an asker's
 * list cannot be reached by id or by name either. The copies are made under the state's locks and
 * used after release, so a pane can change or close before its copy is used.
 */
#include "coord/pane_targets.h"

#include <algorithm>

#include "coord/detail/ops.h"

namespace quorvane::coord {
namespace {

// Folds A to Z only and leaves other bytes alone, so the result does not depend on the locale;
// being unsigned, bytes from 0x80 up sort after ASCII.
unsigned char folded(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace

bool ascii_ci_order(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return folded(x) < folded(y); });
}

std::vector<CoordPane> list_coord_panes(CoordState& state, const std::string& asker) {
    std::vector<CoordPane> out;
    // spawn_owners before panes: the one order every path that holds both keeps.
    state.spawn_owners.with([&](const TextMap& owners) {
        state.panes.with([&](const auto& panes) {
            for (const auto& [id, pane] : panes) {
                auto owner = owners.find(id);
                // A pane that is not allowed is still listed for the asker that spawned it, and
                // for itself.
                if (id == asker || pane.allowed || (owner != owners.end() && owner->second == asker)) out.push_back(pane);
            }
        });
    });
    // Stable, so names that differ only in case keep the map's order.
    std::stable_sort(out.begin(), out.end(), [](const CoordPane& a, const CoordPane& b) { return ascii_ci_order(a.name, b.name); });
    return out;
}

std::expected<CoordPane, std::string> resolve_coord_target(CoordState& state, const std::string& asker,
                                                           const std::string& target) {
    auto panes = list_coord_panes(state, asker);
    // Ids go first, so a pane named like another pane's id cannot take its place.
    for (const auto& pane : panes) {
        if (pane.session_id == target) return pane;
    }
    std::vector<const CoordPane*> named;
    for (const auto& pane : panes) {
        if (same_name(pane.name, target)) named.push_back(&pane);
    }
    if (named.size() == 1) return *named.front();
    // A hidden pane and a missing one get the same text.
    if (named.empty()) return std::unexpected(std::string("no such pane, or it is not yours to address"));
    return std::unexpected("'" + target + "' is ambiguous (" + std::to_string(named.size()) + " panes share that name)");
}

Json pane_entry(const CoordPane& pane) {
    return Json{{"allowed", pane.allowed}, {"cwd", pane.cwd}, {"kind", pane.kind}, {"name", pane.name}, {"sessionId", pane.session_id}, {"state", pane.state}, {"tui", pane.tui}};
}

namespace detail {

boost::asio::awaitable<Json> list_op(CoordState& state, const std::string& from) {
    Json list = Json::array();
    for (const auto& pane : list_coord_panes(state, from)) list.push_back(pane_entry(pane));
    co_return Json{{"ok", true}, {"panes", std::move(list)}};
}

}  // namespace detail
}  // namespace quorvane::coord
