#pragma once
// The settings record: 60 fields whose order is the order of writing, in TOML and in JSON, and the
// order of the positional form. The list below is the only place that order is written down.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane::config {

using StringMap = std::map<std::string, std::string>;

// One member of a record list: its type and the value a reader gives the absent key.
#define QUORVANE_RECORD_MEMBER(key, type, absent, need) type key = absent;

// Every setting may be left out and then takes the value given here.
#define QUORVANE_SETTINGS_FIELDS(X)                           \
    X(theme, std::string, "tokyo-night", defaulted)           \
    X(font, std::string, "JetBrains Mono", defaulted)         \
    X(fontSize, std::uint32_t, 14, defaulted)                 \
    X(scrollback, std::uint32_t, 10000, defaulted)            \
    X(cursorStyle, std::string, "bar", defaulted)             \
    X(cursorBlink, bool, true, defaulted)                     \
    X(copyOnSelect, bool, false, defaulted)                   \
    X(lineHeight, float, 1.0f, defaulted)                     \
    X(letterSpacing, float, 0.0f, defaulted)                  \
    X(linkClick, std::string, "click", defaulted)             \
    X(termPadBottom, std::uint32_t, 0, defaulted)             \
    X(rightClick, std::string, "smart", defaulted)            \
    X(defaultShell, std::string, {}, defaulted)               \
    X(restoreSessions, bool, true, defaulted)                 \
    X(startupMode, std::string, {}, defaulted)                \
    X(pinnedServers, std::vector<std::string>, {}, defaulted) \
    X(keybinds, StringMap, {}, defaulted)                     \
    X(autoReconnect, bool, true, defaulted)                   \
    X(visualBell, bool, false, defaulted)                     \
    X(showQuickBar, bool, true, defaulted)                    \
    X(quickBarDismiss, std::string, {}, defaulted)            \
    X(tabGrouping, std::string, {}, defaulted)                \
    X(sshShellIntegration, bool, false, defaulted)            \
    X(quietHours, bool, false, defaulted)                     \
    X(quietStart, std::string, "22:00", defaulted)            \
    X(quietEnd, std::string, "08:00", defaulted)              \
    X(agentDetect, bool, true, defaulted)                     \
    X(coordEnabled, bool, false, defaulted)                   \
    X(helperRowAllTabs, bool, false, defaulted)               \
    X(budgetUsd, double, 0.0, defaulted)                      \
    X(snippetSeed, std::uint32_t, 0, defaulted)               \
    X(coordApprove, bool, true, defaulted)                    \
    X(notifyEnabled, bool, true, defaulted)                   \
    X(notifyAgentsOnly, bool, true, defaulted)                \
    X(pasteUpload, bool, false, defaulted)                    \
    X(webhookUrl, std::string, {}, defaulted)                 \
    X(webhookFormat, std::string, "json", defaulted)          \
    X(persistScrollback, bool, true, defaulted)               \
    X(notifySound, std::string, "ding", defaulted)            \
    X(notifySoundVolume, std::uint32_t, 60, defaulted)        \
    X(customTitlebar, bool, true, defaulted)                  \
    X(webhookDelayMin, std::uint32_t, 0, defaulted)           \
    X(webhookRepeatMin, std::uint32_t, 0, defaulted)          \
    X(remoteUsage, bool, true, defaulted)                     \
    X(quickApprove, bool, false, defaulted)                   \
    X(confirmQuit, bool, true, defaulted)                     \
    X(closeToTray, bool, true, defaulted)                     \
    X(useDaemon, bool, false, defaulted)                      \
    X(pasteWarnMultiline, bool, true, defaulted)              \
    X(wordSeparator, std::string, " ()[]{}',\"`", defaulted)  \
    X(fontWeight, std::uint32_t, 400, defaulted)              \
    X(fontWeightBold, std::uint32_t, 700, defaulted)          \
    X(minContrast, float, 1.0f, defaulted)                    \
    X(scrollSensitivity, std::uint32_t, 1, defaulted)         \
    X(bellSound, bool, false, defaulted)                      \
    X(dropAnyFile, bool, true, defaulted)                     \
    X(dropUploadMaxMb, std::uint32_t, 100, defaulted)         \
    X(automations, bool, true, defaulted)                     \
    X(globalHotkey, std::string, {}, defaulted)               \
    X(ligatures, bool, false, defaulted)

struct Settings {
    QUORVANE_SETTINGS_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Settings&) const = default;
};

// Every field at its default, with a new empty list and map.
Settings default_settings();

}  // namespace quorvane::config
