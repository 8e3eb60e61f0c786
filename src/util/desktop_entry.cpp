#include "util/desktop_entry.h"

namespace quorvane::util {

std::string desktop_exec_quote(const std::string& argument) {
    // Inside double quotes the Exec rules escape " ` $ and \ with a backslash; the string-value
    // rules then escape every backslash once more; a literal % is written %%. A line break is
    // written as its string escape, so the entry keeps one line and the path stays the same.
    std::string quoted = "\"";
    for (char c : argument) {
        switch (c) {
            case '%': quoted += "%%"; break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace quorvane::util
