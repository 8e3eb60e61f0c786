#include "sftp/detail/session.h"
#include "sftp/sftp.h"

namespace quorvane::sftp {

using detail::BodyWriter;
namespace fxp = detail::fxp;
namespace open_flag = detail::open_flag;

SftpClient::SftpClient(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {}

const SessionSettings& SftpClient::settings() const { return session_->settings; }

boost::asio::awaitable<std::expected<std::string, std::string>> SftpClient::canonicalize(std::string path) const {
    auto reply = co_await session_->engine->request(fxp::realpath, BodyWriter().str(path).take());
    if (!reply) co_return std::unexpected(reply.error());
    if (reply->type != fxp::name) co_return std::unexpected(detail::failure_of(*reply));
    auto names = detail::decode_name(reply->body);
    if (!names) co_return std::unexpected(names.error());
    if (names->empty()) co_return std::unexpected(std::string("no file"));
    co_return std::move(names->front().filename);
}

Sent<RemoteFile> SftpClient::send_open_with(std::string path, std::uint32_t flags, Attributes attrs) const {
    auto decode = [session = session_](detail::ReplyResult reply) -> std::expected<RemoteFile, std::string> {
        if (!reply) return std::unexpected(reply.error());
        if (reply->type != fxp::handle) return std::unexpected(detail::failure_of(*reply));
        auto handle = detail::decode_handle(reply->body);
        if (!handle) return std::unexpected(handle.error());
        auto file = std::make_unique<detail::OpenFile>();
        file->engine = session->engine;
        file->read_length = read_request_length(session->settings);
        file->write_length = write_request_length(session->settings, handle->size());
        file->handle = std::move(*handle);
        file->fsync = session->settings.fsync_offered;
        return RemoteFile(std::move(file));
    };
    return Sent<RemoteFile>(session_->engine->start(fxp::open, BodyWriter().str(path).u32(flags).attrs(attrs).take()), std::move(decode));
}

Sent<RemoteFile> SftpClient::send_open(std::string path) const { return send_open_with(std::move(path), open_flag::read); }

Sent<RemoteFile> SftpClient::send_create_new(std::string path, Attributes attrs) const {
    return send_open_with(std::move(path), open_flag::write | open_flag::creat | open_flag::excl, attrs);
}

boost::asio::awaitable<std::expected<RemoteFile, std::string>> SftpClient::open(std::string path) const {
    co_return co_await send_open(std::move(path)).answer();
}

boost::asio::awaitable<std::expected<RemoteFile, std::string>> SftpClient::create(std::string path, Attributes attrs) const {
    co_return co_await send_open_with(std::move(path), open_flag::write | open_flag::creat | open_flag::trunc, attrs).answer();
}

boost::asio::awaitable<std::expected<RemoteFile, std::string>> SftpClient::create_new(std::string path, Attributes attrs) const {
    co_return co_await send_create_new(std::move(path), attrs).answer();
}

boost::asio::awaitable<std::expected<RemoteFile, std::string>> SftpClient::overwrite(std::string path) const {
    co_return co_await send_open_with(std::move(path), open_flag::write | open_flag::trunc).answer();
}

boost::asio::awaitable<std::expected<RemoteFile, std::string>> SftpClient::open_append(std::string path) const {
    co_return co_await send_open_with(std::move(path), open_flag::write | open_flag::append | open_flag::creat).answer();
}

namespace {

Sent<Attributes> send_attrs_request(const std::shared_ptr<detail::Session>& session, std::uint8_t type, const std::string& path) {
    auto decode = [](detail::ReplyResult reply) -> std::expected<Attributes, std::string> {
        if (!reply) return std::unexpected(reply.error());
        if (reply->type != fxp::attrs) return std::unexpected(detail::failure_of(*reply));
        return detail::decode_attrs(reply->body);
    };
    return Sent<Attributes>(session->engine->start(type, BodyWriter().str(path).take()), decode);
}

}  // namespace

boost::asio::awaitable<std::expected<Attributes, std::string>> SftpClient::metadata(std::string path) const {
    co_return co_await send_attrs_request(session_, fxp::stat, path).answer();
}

boost::asio::awaitable<std::expected<Attributes, std::string>> SftpClient::link_metadata(std::string path) const {
    co_return co_await send_link_metadata(std::move(path)).answer();
}

Sent<Attributes> SftpClient::send_link_metadata(std::string path) const { return send_attrs_request(session_, fxp::lstat, path); }

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::set_attributes(std::string path, Attributes attrs) const {
    co_return detail::status_result(co_await session_->engine->request(fxp::setstat, BodyWriter().str(path).attrs(attrs).take()));
}

boost::asio::awaitable<std::expected<std::vector<DirEntry>, std::string>> SftpClient::read_dir(std::string path) const {
    auto& engine = session_->engine;
    auto opened = co_await engine->request(fxp::opendir, BodyWriter().str(path).take());
    if (!opened) co_return std::unexpected(opened.error());
    if (opened->type != fxp::handle) co_return std::unexpected(detail::failure_of(*opened));
    auto handle = detail::decode_handle(opened->body);
    if (!handle) co_return std::unexpected(handle.error());

    // Kept without the long names, which nothing reads and which take most of a listing's memory.
    std::vector<std::vector<DirEntry>> batches;
    std::size_t listed = 0;
    std::optional<std::string> failure;
    for (;;) {
        auto reply = co_await engine->request(fxp::readdir, BodyWriter().str(*handle).take());
        if (!reply) {
            failure = reply.error();
            break;
        }
        if (reply->type == fxp::name) {
            auto names = detail::decode_name(reply->body);
            if (!names) {
                failure = names.error();
                break;
            }
            listed += names->size();
            if (listed > max_listed_entries) {
                failure = "Limit exceeded: more than " + std::to_string(max_listed_entries) + " entries in the folder";
                break;
            }
            auto& batch = batches.emplace_back();
            batch.reserve(names->size());
            for (auto& n : *names) batch.push_back({std::move(n.filename), n.attrs});
            continue;
        }
        if (reply->type == fxp::status) {
            auto status = detail::decode_status(reply->body);
            if (status && status->code == detail::status_code::eof) break;
        }
        failure = detail::failure_of(*reply);
        break;
    }
    if (failure) {
        engine->send_unanswered(fxp::close, BodyWriter().str(*handle).take());
        co_return std::unexpected(std::move(*failure));
    }
    auto closed = detail::status_result(co_await engine->request(fxp::close, BodyWriter().str(*handle).take()));
    if (!closed) co_return std::unexpected(closed.error());

    std::vector<DirEntry> entries;
    entries.reserve(listed);
    for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
        for (auto& e : *batch) entries.push_back(std::move(e));
    }
    co_return entries;
}

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::create_dir(std::string path, Attributes attrs) const {
    co_return detail::status_result(co_await session_->engine->request(fxp::mkdir, BodyWriter().str(path).attrs(attrs).take()));
}

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::remove_dir(std::string path) const {
    co_return detail::status_result(co_await session_->engine->request(fxp::rmdir, BodyWriter().str(path).take()));
}

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::remove_file(std::string path) const {
    co_return detail::status_result(co_await session_->engine->request(fxp::remove, BodyWriter().str(path).take()));
}

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::rename(std::string from, std::string to) const {
    co_return detail::status_result(co_await session_->engine->request(fxp::rename, BodyWriter().str(from).str(to).take()));
}

boost::asio::awaitable<std::expected<void, std::string>> SftpClient::posix_rename(std::string from, std::string to) const {
    auto body = BodyWriter().str("posix-rename@openssh.com").str(from).str(to).take();
    co_return detail::status_result(co_await session_->engine->request(fxp::extended, std::move(body)));
}

}  // namespace quorvane::sftp
