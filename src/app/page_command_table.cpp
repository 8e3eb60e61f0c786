#include "app/page_command_table.h"

#include <algorithm>

namespace quorvane::app {
namespace {

using command::ArgSpec;
using command::ArgType;

std::string ts_type(const ArgSpec& spec) {
    switch (spec.type) {
        case ArgType::string:
        case ArgType::path: return "string";
        case ArgType::boolean: return "boolean";
        case ArgType::u16:
        case ArgType::u32:
        case ArgType::u64: return "number";
        case ArgType::string_list: return "string[]";
        case ArgType::record: return std::string(spec.record_name);
    }
    return "Json";
}

// "Project[]" names the record type "Project".
std::string record_type(std::string_view name) {
    if (name.ends_with("[]")) name.remove_suffix(2);
    return std::string(name);
}

std::string args_type(const std::vector<ArgSpec>& args) {
    if (args.empty()) return "Record<string, never>";
    std::string out = "{ ";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& spec = args[i];
        if (i) out += "; ";
        out += std::string(spec.key);
        if (spec.presence == command::Presence::optional) {
            out += "?: " + ts_type(spec) + " | null";
        } else {
            out += ": " + ts_type(spec);
        }
    }
    return out + " }";
}

}  // namespace

std::string page_command_table(const std::vector<command::Command>& table) {
    std::vector<std::string> records;
    for (const auto& command : table) {
        for (const auto& spec : command.args) {
            if (spec.type == ArgType::record) records.push_back(record_type(spec.record_name));
        }
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());

    std::string out =
        "// The back end's commands as the page calls them: each name with its arguments and its result.\n"
        "// Written by `make command-table` from the back end's command table; do not edit it by hand.\n"
        "import type { Json } from './transport';\n";
    if (!records.empty()) {
        out += "import type { ";
        for (std::size_t i = 0; i < records.size(); ++i) out += (i ? ", " : "") + records[i];
        out += " } from './records';\n";
    }
    out += "\nexport interface CommandTable {\n";
    for (const auto& command : table) {
        out += "  '" + std::string(command.name) + "': { args: " + args_type(command.args) +
               "; result: " + std::string(command.result) + " };\n";
    }
    out += "}\n";
    return out;
}

}  // namespace quorvane::app
