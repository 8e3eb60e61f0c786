#include <algorithm>
#include <limits>

#include "sftp/detail/session.h"
#include "sftp/sftp.h"

namespace quorvane::sftp {

using detail::BodyWriter;
namespace fxp = detail::fxp;

namespace {

const std::string closed_text = "the file is closed";

// Waits for every queued write; the first failure among them is the result.
boost::asio::awaitable<std::expected<void, std::string>> drain_writes(detail::OpenFile& f) {
    std::expected<void, std::string> result;
    while (!f.writes.empty()) {
        auto pending = std::move(f.writes.front());
        f.writes.pop_front();
        auto answered = detail::status_result(co_await pending.wait());
        if (!answered && result) result = std::move(answered);
    }
    co_return result;
}

}  // namespace

RemoteFile::RemoteFile(std::unique_ptr<detail::OpenFile> file) : file_(std::move(file)) {}
RemoteFile::RemoteFile(RemoteFile&&) noexcept = default;
RemoteFile& RemoteFile::operator=(RemoteFile&&) noexcept = default;

RemoteFile::~RemoteFile() {
    if (!file_ || file_->closed) return;
    // Behind every write already sent, so the server still applies them before it closes.
    file_->engine->send_unanswered(fxp::close, BodyWriter().str(file_->handle).take());
}

std::uint64_t RemoteFile::offset() const { return file_->offset; }
std::uint64_t RemoteFile::read_length() const { return file_->read_length; }
std::uint64_t RemoteFile::write_length() const { return file_->write_length; }

boost::asio::awaitable<std::expected<std::string, std::string>> RemoteFile::read(std::size_t max_bytes) {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    const auto wanted = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({f.read_length, max_bytes, std::numeric_limits<std::uint32_t>::max()}));
    auto reply = co_await f.engine->request(fxp::read, BodyWriter().str(f.handle).u64(f.offset).u32(wanted).take());
    if (!reply) co_return std::unexpected(reply.error());
    if (reply->type == fxp::status) {
        auto status = detail::decode_status(reply->body);
        if (status && status->code == detail::status_code::eof) co_return std::string();
    }
    if (reply->type != fxp::data) co_return std::unexpected(detail::failure_of(*reply));
    auto data = detail::decode_data(reply->body);
    if (!data) co_return std::unexpected(data.error());
    if (data->size() > wanted) co_return std::unexpected(std::string("the server sent more data than was asked for"));
    f.offset += data->size();
    co_return std::move(*data);
}

boost::asio::awaitable<std::expected<std::size_t, std::string>> RemoteFile::write(std::string_view bytes) {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    if (f.writes.size() >= SessionSettings::max_unanswered_writes) {
        auto oldest = std::move(f.writes.front());
        f.writes.pop_front();
        auto answered = detail::status_result(co_await oldest.wait());
        if (!answered) co_return std::unexpected(answered.error());
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(f.write_length, bytes.size()));
    if (n == 0) co_return 0;
    f.writes.push_back(f.engine->start(fxp::write, BodyWriter().str(f.handle).u64(f.offset).str(bytes.substr(0, n)).take()));
    f.offset += n;
    co_return n;
}

boost::asio::awaitable<std::expected<void, std::string>> RemoteFile::finish_writes() {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    co_return co_await drain_writes(f);
}

boost::asio::awaitable<std::expected<void, FinishFailure>> RemoteFile::finish_writes_setting(std::uint32_t permissions) {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(FinishFailure{false, closed_text});
    Attributes attrs;
    attrs.permissions = permissions;
    // A server orders the requests on one handle as sent, so the mode lands after every write.
    auto mode = f.engine->start(fxp::fsetstat, BodyWriter().str(f.handle).attrs(attrs).take());
    auto written = co_await drain_writes(f);
    auto moded = detail::status_result(co_await mode.wait());
    if (!written) co_return std::unexpected(FinishFailure{false, std::move(written.error())});
    if (!moded) co_return std::unexpected(FinishFailure{true, std::move(moded.error())});
    co_return std::expected<void, FinishFailure>();
}

boost::asio::awaitable<std::expected<void, std::string>> RemoteFile::flush() {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    auto written = co_await drain_writes(f);
    if (!written) co_return written;
    if (!f.fsync) co_return written;
    auto body = BodyWriter().str("fsync@openssh.com").str(f.handle).take();
    co_return detail::status_result(co_await f.engine->request(fxp::extended, std::move(body)));
}

boost::asio::awaitable<std::expected<void, std::string>> RemoteFile::close() {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    auto written = co_await drain_writes(f);
    // Marked first: whatever the answer, the handle is not closed a second time when let go.
    f.closed = true;
    auto closed = detail::status_result(co_await f.engine->request(fxp::close, BodyWriter().str(f.handle).take()));
    if (!written) co_return written;
    co_return closed;
}

boost::asio::awaitable<std::expected<Attributes, std::string>> RemoteFile::attributes() {
    if (file_->closed) co_return std::unexpected(closed_text);
    co_return co_await send_attributes().answer();
}

Sent<Attributes> RemoteFile::send_attributes() {
    auto& f = *file_;
    auto decode = [](detail::ReplyResult reply) -> std::expected<Attributes, std::string> {
        if (!reply) return std::unexpected(reply.error());
        if (reply->type != fxp::attrs) return std::unexpected(detail::failure_of(*reply));
        return detail::decode_attrs(reply->body);
    };
    return Sent<Attributes>(f.engine->start(fxp::fstat, BodyWriter().str(f.handle).take()), decode);
}

boost::asio::awaitable<std::expected<void, std::string>> RemoteFile::set_permissions(std::uint32_t permissions) {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    Attributes attrs;
    attrs.permissions = permissions;
    co_return detail::status_result(co_await f.engine->request(fxp::fsetstat, BodyWriter().str(f.handle).attrs(attrs).take()));
}

boost::asio::awaitable<std::expected<std::uint64_t, std::string>> RemoteFile::seek(SeekFrom from, std::int64_t delta) {
    auto& f = *file_;
    if (f.closed) co_return std::unexpected(closed_text);
    std::uint64_t base = 0;
    if (from == SeekFrom::current) base = f.offset;
    if (from == SeekFrom::end) {
        auto attrs = co_await attributes();
        if (!attrs) co_return std::unexpected(attrs.error());
        if (!attrs->size) co_return std::unexpected(std::string("the server did not say the file's size"));
        base = *attrs->size;
    }
    if (delta < 0 && static_cast<std::uint64_t>(-(delta + 1)) + 1 > base) {
        co_return std::unexpected(std::string("cannot move file pointer before the beginning"));
    }
    f.offset = delta < 0 ? base - (static_cast<std::uint64_t>(-(delta + 1)) + 1) : base + static_cast<std::uint64_t>(delta);
    co_return f.offset;
}

}  // namespace quorvane::sftp
