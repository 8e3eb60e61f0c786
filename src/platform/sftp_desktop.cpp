/*
 * Forwards SFTP's desktop requests to the platform's services, converting a clipboard image to
 * SFTP's own type.
 */
#include "platform/sftp_desktop.h"

#include "platform/desktop_services.h"

namespace quorvane::platform {

std::expected<void, std::string> SftpDesktop::open_with_default(const std::string& path) {
    return open_path_with_default(path);
}

std::optional<sftp::PastedImage> SftpDesktop::read_clipboard_image() {
    if (!shell_) return std::nullopt;
    auto image = shell_->read_clipboard_image();
    if (!image) return std::nullopt;
    // Moves the pixel buffer, as the local image ends here anyway.
    return sftp::PastedImage{image->width, image->height, std::move(image->rgba)};
}

}  // namespace quorvane::platform
