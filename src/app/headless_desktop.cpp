#include "app/headless_desktop.h"

#include <cstdio>
#include <cstdlib>

#include "util/json_parse.h"

namespace quorvane::app {
namespace {

constexpr const char* answers_variable = "QUORVANE_TEST_DIALOG_ANSWERS";

std::optional<platform::FileChoice> answer_of(const Json& entry) {
    if (entry.is_null()) return platform::FileChoice(std::nullopt);
    if (entry.is_string()) return platform::FileChoice(std::vector<std::string>{entry.get<std::string>()});
    if (!entry.is_array()) return std::nullopt;
    std::vector<std::string> paths;
    for (const Json& path : entry) {
        if (!path.is_string()) return std::nullopt;
        paths.push_back(path.get<std::string>());
    }
    return platform::FileChoice(std::move(paths));
}

const char* kind_name(platform::FileDialogKind kind) {
    switch (kind) {
        case platform::FileDialogKind::open_file: return "open";
        case platform::FileDialogKind::open_folder: return "folder";
        case platform::FileDialogKind::save: return "save";
    }
    return "open";
}

Json dialog_json(const platform::FileDialog& dialog) {
    Json filters = Json::array();
    for (const auto& filter : dialog.filters) filters.push_back(Json{{"name", filter.name}, {"extensions", filter.extensions}});
    return Json{{"kind", kind_name(dialog.kind)},
                {"title", dialog.title},
                {"multiple", dialog.multiple},
                {"filters", filters},
                {"defaultPath", dialog.default_path ? Json(*dialog.default_path) : Json(nullptr)}};
}

const char* kind_name(platform::MessageKind kind) {
    switch (kind) {
        case platform::MessageKind::info: return "info";
        case platform::MessageKind::warning: return "warning";
        case platform::MessageKind::error: return "error";
    }
    return "info";
}

}  // namespace

std::deque<platform::FileChoice> test_dialog_answers() {
    std::deque<platform::FileChoice> answers;
    const char* text = std::getenv(answers_variable);
    if (!text || !*text) return answers;
    auto parsed = util::parse_json(text);
    if (parsed && parsed->is_array()) {
        for (const Json& entry : *parsed) {
            auto answer = answer_of(entry);
            if (!answer) break;
            answers.push_back(std::move(*answer));
        }
        if (answers.size() == parsed->size()) return answers;
    }
    std::fprintf(stderr, "quorvane: %s must be a JSON array of null, paths and lists of paths; ignored\n", answers_variable);
    return {};
}

std::expected<void, std::string> HeadlessDesktop::register_hotkey(const platform::Hotkey&) {
    return std::unexpected(std::string("Unable to register hotkey: this host has no desktop window"));
}

std::expected<void, std::string> HeadlessDesktop::write_clipboard_text(const std::string& text) {
    clipboard_ = text;
    return {};
}

std::expected<void, std::string> HeadlessDesktop::notify(const std::string& window, const std::string& title,
                                                         const std::string& body) {
    events_.emit(window, "notification-shown", Json{{"title", title}, {"body", body}});
    return {};
}

void HeadlessDesktop::choose_files(const std::string& window, const platform::FileDialog& dialog,
                                   platform::FileChoiceReply reply) {
    if (dialog_answers_.empty()) {
        DesktopShell::choose_files(window, dialog, std::move(reply));
        return;
    }
    events_.emit(window, "file-dialog-shown", dialog_json(dialog));
    platform::FileChoice answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    reply(answer);
}

void HeadlessDesktop::show_message(const std::string& window, const platform::MessageDialog& dialog,
                                   platform::MessageClosedReply reply) {
    events_.emit(window, "message-dialog-shown",
                 Json{{"kind", kind_name(dialog.kind)}, {"title", dialog.title}, {"message", dialog.message}, {"okLabel", dialog.ok_label}});
    reply({});
}

}  // namespace quorvane::app
