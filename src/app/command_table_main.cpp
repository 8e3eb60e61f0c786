// Prints the page's command table (ui/src/bridge/commandTable.ts) from the back end's own.
#include <cstdio>

#include "app/commands.h"
#include "app/page_command_table.h"

int main() {
    const auto text = quorvane::app::page_command_table(quorvane::app::CommandTable().rows());
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
