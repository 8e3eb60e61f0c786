#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::platform {

// A parsed system-wide shortcut: modifiers and one main key.
struct Hotkey {
    bool alt = false;
    bool control = false;
    bool super = false;
    bool shift = false;
    std::string key;  // the canonical upper-case key name: "T", "F12", "SPACE", "NUM0", "/"

    bool operator==(const Hotkey&) const = default;
};

// Parses "Control+Alt+T", "F12", " control + alt + t ". The error is the cause alone; the command
// prefixes "hotkey '<text>': ". The text must already be trimmed.
std::expected<Hotkey, std::string> parse_hotkey(std::string_view text);

// The accelerator text X11 key grabbing takes: "<Control><Alt>t".
std::string hotkey_accelerator(const Hotkey& hotkey);

}  // namespace quorvane::platform
