// The hosts' request path without running anything: a line is read as a request, and the command
// it names takes its arguments as the dispatcher would before calling the handler.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/commands.h"
#include "app/host_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto request = quorvane::app::read_host_request(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!request) return 0;
    // Built once: only the rows' names and arguments are read.
    static const quorvane::app::CommandTable commands;
    if (const auto* command = commands.find(request->command)) {
        (void)quorvane::command::take_args(command->name, command->args, request->payload);
    }
    return 0;
}
