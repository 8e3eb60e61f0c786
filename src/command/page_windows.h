#pragma once
// Opening more windows of the page than the main one, for the commands. Hosts without windows
// leave the context's pointer null.
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::command {

// A new top-level window showing the page's entry "index.html" with a query of its own.
struct PageWindowRequest {
    std::string label;
    std::string query_key;    // the page reads it to know what the window is for
    std::string query_value;  // percent-encoded by the host
    std::string title;
    int width = 0;  // the content area, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// Callable from any thread: an implementation carries each request to its event loop and waits.
class PageWindowHost {
public:
    virtual ~PageWindowHost() = default;
    // Un-minimises the window with that label and gives it the focus; false when there is none.
    virtual bool raise(std::string_view label) = 0;
    // The error is the host's own text, e.g. for a label that is taken.
    virtual std::expected<void, std::string> open(const PageWindowRequest& wanted) = 0;
};

}  // namespace quorvane::command
