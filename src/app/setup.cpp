#include "app/setup.h"

#include "coord/coord_state.h"
#include "session/session_manager.h"
#include "sftp/sftp_manager.h"

namespace quorvane::app {

AppContext run_setup_hook(Runtime& runtime, EventSink& events, WindowControl& windows) {
    return AppContext{
        .runtime = runtime,
        .events = events,
        .windows = windows,
        .sessions = std::make_shared<session::SessionManager>(),
        .sftp = std::make_shared<sftp::SftpManager>(),
        .coord = std::make_shared<coord::CoordState>(),
    };
}

}  // namespace quorvane::app
