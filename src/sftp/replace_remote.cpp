#include "sftp/detail/replace_remote.h"

#include "sftp/detail/temporary_name.h"
#include "util/utf8.h"

namespace quorvane::sftp::detail {
namespace {

constexpr std::string_view finalize_label = "finalize (rename)";

// "finalize (rename): <target>: <cause>" from the step's own "finalize (rename): <cause>".
std::string naming_target(const std::string& error, const std::string& target) {
    const std::string label = std::string(finalize_label) + ": ";
    if (!error.starts_with(label)) return error;
    return label + util::utf8_lossy(target) + ": " + error.substr(label.size());
}

}  // namespace

boost::asio::awaitable<std::expected<RemoteTemporary, std::string>> create_temporary_beside(
    const SftpClient& sftp, const std::string& target, std::optional<std::uint32_t> permissions) {
    auto path = temporary_beside(target);
    Attributes mode;
    mode.permissions = permissions;
    auto file = co_await sftp.create_new(path, mode);
    if (!file) co_return std::unexpected(file.error());
    // Before any byte is written: a server that took no mode at the create must not show the
    // content to others meanwhile. One that refuses leaves the mode it chose, as for any new file.
    if (permissions) (void)co_await sftp.set_attributes(path, mode);
    co_return RemoteTemporary{std::move(path), std::move(*file)};
}

bool creation_refused(std::string_view error) {
    constexpr std::string_view denied = ": Permission denied";
    return error.ends_with(denied) || error.find(std::string(denied) + ": ") != std::string_view::npos;
}

boost::asio::awaitable<bool> remove_temporary(const SftpClient& sftp, const std::string& temporary) {
    auto removed = co_await with_sftp_timeout("remove", sftp.remove_file(temporary));
    // A create that timed out may never have made it.
    co_return removed || removed.error().starts_with("remove: No such file");
}

std::string naming_left_temporary(const std::string& error, const std::string& temporary) {
    return error + "; the temporary file " + util::utf8_lossy(temporary) + " is left on the server";
}

boost::asio::awaitable<std::expected<void, ReplaceFailure>> replace_remote(const SftpClient& sftp, const std::string& temporary,
                                                                           const std::string& target) {
    using Result = std::expected<void, ReplaceFailure>;
    const auto failed = [&](const std::string& error) { return Result(std::unexpect, ReplaceFailure{naming_target(error, target)}); };
    if (sftp.settings().posix_rename_offered) {
        auto renamed = co_await with_sftp_timeout(finalize_label, sftp.posix_rename(temporary, target));
        if (!renamed) co_return failed(renamed.error());
        co_return Result();
    }
    // A plain rename never replaces, so an old file goes aside first. A folder never does: the
    // rename then fails over it as it should, and nothing of the folder moves.
    std::optional<std::string> aside;
    auto old = co_await with_sftp_timeout(finalize_label, sftp.link_metadata(target));
    if (old && !old->is_dir()) {
        auto name = temporary_beside(target);
        // Fails rather than replaces should the random name be taken after all.
        auto moved = co_await with_sftp_timeout(finalize_label, sftp.rename(target, name));
        if (!moved) co_return failed(moved.error());
        aside = std::move(name);
    }
    auto renamed = co_await with_sftp_timeout(finalize_label, sftp.rename(temporary, target));
    if (renamed) {
        if (aside) (void)co_await with_sftp_timeout("remove", sftp.remove_file(*aside));
        co_return Result();
    }
    if (!aside) co_return failed(renamed.error());
    auto back = co_await with_sftp_timeout(finalize_label, sftp.rename(*aside, target));
    if (back) co_return failed(renamed.error());
    co_return Result(std::unexpect, ReplaceFailure{naming_target(renamed.error(), target) + "; the old version is kept as " +
                                                       util::utf8_lossy(*aside) + " and the new one as " + util::utf8_lossy(temporary),
                                                   true});
}

}  // namespace quorvane::sftp::detail
