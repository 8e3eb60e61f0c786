#pragma once
#include <string_view>

#include "util/json.h"

namespace quorvane {

// Where the core sends events for the page: a window label, a kebab-case event name, a payload.
// Hosts implement it; tests record into it. Implementations must be callable from any thread and
// must not call back into the emitter.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view window, std::string_view event, const Json& payload) = 0;

    // The same with the payload already written as JSON text, as the terminal output path does for
    // every chunk: a host that sends JSON text splices it in instead of parsing and dumping it again.
    virtual void emit_json_text(std::string_view window, std::string_view event, std::string payload) {
        emit(window, event, Json::parse(payload));
    }
};

// Window requests the native side makes outside of commands: "show", "hide", "unminimize",
// "focus" (raises a shown window, leaves a hidden one hidden), "destroy". Failures are reported
// to nobody.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void request(std::string_view window, std::string_view op) = 0;
};

}  // namespace quorvane
