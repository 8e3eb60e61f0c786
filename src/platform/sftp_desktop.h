#pragma once
// The desktop as SFTP's commands see it: the host's clipboard and the desktop's default handlers.
#include "platform/desktop_shell.h"
#include "sftp/local_desktop.h"

namespace quorvane::platform {

class SftpDesktop final : public sftp::LocalDesktop {
public:
    // A host without a desktop shell has no clipboard image to give.
    explicit SftpDesktop(DesktopShell* shell) : shell_(shell) {}

    std::expected<void, std::string> open_with_default(const std::string& path) override;
    std::optional<sftp::PastedImage> read_clipboard_image() override;

private:
    DesktopShell* shell_;
};

}  // namespace quorvane::platform
