/*
 * Turns shortcut text into a Hotkey, and a Hotkey into the accelerator string for grabbing it.
 * Parsing splits the text at plus signs, gathers modifiers as flags and then accepts one main key;
 * formatting writes the flags in a fixed order followed by the key's symbol. Both directions share
 * one table of key names, and parsing refuses names outside it, so formatting finds a symbol for
 * each hotkey the parser returned. The only lasting state is two constant lookup tables, each
 * built on first use.
 */
#include "platform/hotkey.h"

#include <algorithm>
#include <map>
#include <vector>

#include "util/utf8.h"

namespace quorvane::platform {
namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Key names a hotkey may use, by their upper-case name, with the X11 key symbol each grabs.
const std::map<std::string, std::string>& key_symbols() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        // The symbol is the lower-case letter, "T" to "t", as Shift is carried by its own flag.
        for (char c = 'A'; c <= 'Z'; ++c) t[std::string(1, c)] = std::string(1, static_cast<char>(c - 'A' + 'a'));
        for (char c = '0'; c <= '9'; ++c) {
            t[std::string(1, c)] = std::string(1, c);
            // Keypad digits are separate keys from the digit row: "5" grabs "5", while "NUM5" and
            // "NUMPAD5" both grab "KP_5".
            t["NUM" + std::string(1, c)] = "KP_" + std::string(1, c);
            t["NUMPAD" + std::string(1, c)] = "KP_" + std::string(1, c);
        }
        for (int n = 1; n <= 24; ++n) t["F" + std::to_string(n)] = "F" + std::to_string(n);
        const std::pair<const char*, const char*> named[] = {
            {"SPACE", "space"},
            {"TAB", "Tab"},
            {"BACKSPACE", "BackSpace"},
            {"ESC", "Escape"},
            {"ESCAPE", "Escape"},
            {"ENTER", "Return"},
            {"RETURN", "Return"},
            {"END", "End"},
            {"HOME", "Home"},
            {"UP", "Up"},
            {"DOWN", "Down"},
            {"LEFT", "Left"},
            {"RIGHT", "Right"},
            {"PAGEUP", "Page_Up"},
            {"PAGEDOWN", "Page_Down"},
            {"INSERT", "Insert"},
            {"DELETE", "Delete"},
            {"DEL", "Delete"},
            {"PRINTSCREEN", "Print"},
            {"PAUSE", "Pause"},
            {"`", "grave"},
            {"BACKQUOTE", "grave"},
            {"-", "minus"},
            {"MINUS", "minus"},
            {"=", "equal"},
            {"EQUAL", "equal"},
            {"[", "bracketleft"},
            {"]", "bracketright"},
            {"\\", "backslash"},
            {";", "semicolon"},
            {"'", "apostrophe"},
            {",", "comma"},
            {".", "period"},
            {"/", "slash"},
            {"NUMADD", "KP_Add"},
            {"NUMSUBTRACT", "KP_Subtract"},
            {"NUMMULTIPLY", "KP_Multiply"},
            {"NUMDIVIDE", "KP_Divide"},
            {"NUMDECIMAL", "KP_Decimal"},
            {"NUMENTER", "KP_Enter"},
        };
        for (const auto& [name, symbol] : named) t[name] = symbol;
        return t;
    }();
    return table;
}

std::string invalid_format(std::string_view text) {
    return "Invalid hotkey format: \"" + std::string(text) +
           "\", a hotkey has its modifiers first and only one main key, for example: \"Shift + Alt + K\"";
}

// Returns the upper-case name, not the symbol, so "pageup" gives "PAGEUP". The error quotes the
// part as it was typed.
std::expected<std::string, std::string> key_name(std::string_view part) {
    std::string name = upper(part);
    if (!key_symbols().count(name)) return std::unexpected("\"" + std::string(part) + "\" is not recognised as a valid key for a hotkey");
    return name;
}

// Adds the modifier `part` names to `hotkey`; false when it is no modifier.
bool add_modifier(Hotkey& hotkey, const std::string& part) {
    // The values are pointers to members, so one lookup both recognises a modifier and tells which
    // flag to set. Repeating a modifier, as in "Ctrl+Control+T", just sets the same flag twice.
    static const std::map<std::string, bool Hotkey::*> modifiers = {
        {"ALT", &Hotkey::alt},
        {"OPTION", &Hotkey::alt},
        {"CONTROL", &Hotkey::control},
        {"CTRL", &Hotkey::control},
        {"COMMANDORCONTROL", &Hotkey::control},
        {"COMMANDORCTRL", &Hotkey::control},
        {"CMDORCTRL", &Hotkey::control},
        {"CMDORCONTROL", &Hotkey::control},
        {"COMMAND", &Hotkey::super},
        {"CMD", &Hotkey::super},
        {"SUPER", &Hotkey::super},
        {"SHIFT", &Hotkey::shift},
    };
    auto it = modifiers.find(part);
    if (it == modifiers.end()) return false;
    hotkey.*(it->second) = true;
    return true;
}

}  // namespace

std::expected<Hotkey, std::string> parse_hotkey(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        // After a trailing plus, start equals the text's length. substr permits that and yields an
        // empty last part, which the loop below rejects.
        start = plus + 1;
    }
    Hotkey hotkey;
    // Without a plus the text must be a main key: "F12" passes, "Shift" is not recognised. Nothing
    // is trimmed on this path, hence the caller's duty to trim.
    if (parts.size() == 1) {
        auto key = key_name(text);
        if (!key) return std::unexpected(key.error());
        hotkey.key = *key;
        return hotkey;
    }
    for (auto raw : parts) {
        auto part = util::trim_white_space(raw);
        if (part.empty()) return std::unexpected("Found empty token while parsing hotkey: " + std::string(text));
        // Any part after the main key is an error, so "A+B" fails at "B" and "T+Control" at
        // "Control". The empty check comes first, so "A+" reports an empty token instead.
        if (!hotkey.key.empty()) return std::unexpected(invalid_format(text));
        if (add_modifier(hotkey, upper(part))) continue;
        auto key = key_name(part);
        if (!key) return std::unexpected(key.error());
        hotkey.key = *key;
    }
    // Reached with modifiers alone, such as "Control+Alt".
    if (hotkey.key.empty()) return std::unexpected(invalid_format(text));
    return hotkey;
}

std::string hotkey_accelerator(const Hotkey& hotkey) {
    std::string out;
    if (hotkey.control) out += "<Control>";
    if (hotkey.alt) out += "<Alt>";
    if (hotkey.shift) out += "<Shift>";
    if (hotkey.super) out += "<Super>";
    // The typed order is not kept: "Shift+Control+F5" becomes "<Control><Shift>F5". at() throws
    // for a key outside the table, so a Hotkey filled in by hand needs a name from it.
    return out + key_symbols().at(hotkey.key);
}

}  // namespace quorvane::platform
