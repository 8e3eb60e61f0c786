/*
 * Plays the server side of an SFTP conversation in memory, steered by a script of answers and
 * refusals. The engine's send callback queues bytes, one thread cuts them into length-prefixed
 * packets, and the packet handler records what was asked, consults the script and pushes the
 * answer straight into the engine. The mutex guards the queue, the records and the set of existing
 * files, since a test may read them while that thread runs. WRITE answers go through a list of
 * held ids, which a later WRITE, a CLOSE or certain other requests empty.
 */
#include "fake_sftp_server.h"

#include <algorithm>

namespace quorvane::test {
namespace {

namespace fxp = sftp::detail::fxp;
using sftp::detail::BodyWriter;

// Reads request fields; the client under test only sends well-formed ones.
struct Fields {
    // A view of the unread part, so the packet's string must outlive the reader; each read
    // shortens it from the front.
    std::string_view rest;
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // Big-endian: bytes 00 00 01 02 give 258. The cast keeps a byte such as 0xff from being
        // sign-extended over the higher bits.
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
        rest.remove_prefix(4);
        return v;
    }
    std::uint64_t u64() {
        // The high half is read in a statement of its own because the operands of | may be
        // evaluated in either order.
        std::uint64_t high = u32();
        return (high << 32) | u32();
    }
    // A string is a 32-bit byte count followed by that many bytes; the result is a copy and does
    // not depend on the packet.
    std::string str() {
        auto n = u32();
        std::string s(rest.substr(0, n));
        rest.remove_prefix(n);
        return s;
    }
};

}  // namespace

// The present set is filled from the member, as the parameter has been moved from by then. The
// thread member is declared last, so everything the thread uses exists before it starts.
FakeSftpServer::FakeSftpServer(FakeSftpScript script)
    : script_(std::move(script)), present_(script_.files), thread_([this] { serve(); }) {}

// The flag is set under the mutex so that the waiting thread cannot miss the wake-up, and the join
// comes before any member is destroyed.
FakeSftpServer::~FakeSftpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The callback keeps a plain pointer to this server, so the server must outlive any sending by the
// engine. Only a weak reference to the engine is kept; a second call redirects the answers to the
// newer engine.
std::shared_ptr<sftp::detail::Engine> FakeSftpServer::engine(std::chrono::milliseconds request_limit) {
    sftp::detail::Engine::Send send = [this](std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(bytes));
        }
        wake_.notify_all();
    };
    auto e = std::make_shared<sftp::detail::Engine>(std::move(send), request_limit);
    engine_ = e;
    return e;
}

// Runs on the caller's thread and adds no framing, so the bytes may be malformed; they are dropped
// once the engine is gone.
void FakeSftpServer::inject(std::string bytes) {
    if (auto e = engine_.lock()) e->received(bytes);
}

void FakeSftpServer::serve() {
    for (;;) {
        std::string bytes;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !incoming_.empty(); });
            // Stopping wins over queued bytes: whatever is still waiting is left unhandled.
            if (stopping_) return;
            bytes = std::move(incoming_.front());
            incoming_.pop_front();
        }
        // One send may carry part of a packet or several, so bytes collect here until a packet is
        // whole.
        buffer_ += bytes;
        while (buffer_.size() >= 4) {
            Fields header{buffer_};
            const auto length = header.u32();
            // The length leaves out its own four bytes: a length of 5 needs 9 bytes buffered.
            // Reading the header moved only a view, so the buffer is still intact for the next
            // round.
            if (buffer_.size() < 4 + length) break;
            auto packet = buffer_.substr(4, length);
            buffer_.erase(0, 4 + length);
            handle(std::move(packet));
        }
    }
}

void FakeSftpServer::reply(std::uint8_t type, std::uint32_t id, const std::string& body) {
    if (auto e = engine_.lock()) e->received(sftp::detail::encode_packet(type, id, body));
}

void FakeSftpServer::status(std::uint32_t id, std::uint32_t code, const std::string& message) {
    reply(fxp::status, id, BodyWriter().u32(code).str(message).str("").take());
}

void FakeSftpServer::release_writes() {
    // Swapping the ids out lets the answers go out after the lock is released, oldest first, and a
    // second call finds nothing to answer twice.
    std::deque<std::uint32_t> ids;
    {
        std::lock_guard lock(mutex_);
        ids.swap(held_writes_);
    }
    for (auto id : ids) status(id, 0, "");
}

void FakeSftpServer::handle(std::string packet) {
    const auto type = static_cast<std::uint8_t>(packet[0]);
    Fields in{std::string_view(packet).substr(1)};
    // INIT carries no request id, so it must be dealt with before one is read; its VERSION answer
    // is likewise encoded without an id.
    if (type == fxp::init) {
        if (!script_.answer_init) return;
        BodyWriter version;
        version.u32(script_.version);
        for (const auto& [name, data] : script_.extensions) version.str(name).str(data);
        auto body = version.take();
        if (auto e = engine_.lock()) e->received(sftp::detail::encode_packet(fxp::version, std::nullopt, body));
        return;
    }
    const auto id = in.u32();
    {
        // Recorded before the silent and refused checks, so requests that get no answer or a
        // failure still show up in these lists.
        std::lock_guard lock(mutex_);
        request_types_.push_back(type);
        // Reads from a copy of the reader, leaving the original at the path for the switch below.
        if (type == fxp::open) opened_paths_.push_back(Fields{in}.str());
        if (type == fxp::remove) removed_paths_.push_back(Fields{in}.str());
    }
    // Silence wins over refusal when a type is in both lists. Either one skips the switch, so a
    // refused CLOSE, for example, releases no held WRITEs.
    if (std::find(script_.silent_types.begin(), script_.silent_types.end(), type) != script_.silent_types.end()) return;
    if (std::ranges::find(script_.refused_types, type) != script_.refused_types.end()) return status(id, 4, "Failure");
    switch (type) {
        case fxp::open: {
            const auto path = in.str();
            // Only the creat flag adds the file; the answer is the same handle either way, and
            // later requests do not check which handle they are given.
            if (in.u32() & sftp::detail::open_flag::creat) {
                std::lock_guard lock(mutex_);
                present_.insert(path);
            }
            reply(fxp::handle, id, BodyWriter().str("h001").take());
            return;
        }
        case fxp::lstat: {
            const auto path = in.str();
            bool there = false;
            {
                std::lock_guard lock(mutex_);
                there = present_.contains(path);
            }
            const bool folder = script_.folders.contains(path);
            if (!there && !folder) return status(id, 2, "No such file");
            sftp::Attributes attrs;
            // The type bits matter here: 040000 marks a folder, 0100000 a regular file. A path
            // that is in both sets counts as a folder.
            attrs.permissions = folder ? 040755 : 0100644;
            reply(fxp::attrs, id, BodyWriter().attrs(attrs).take());
            return;
        }
        case fxp::remove: {
            const auto path = in.str();
            std::lock_guard lock(mutex_);
            if (present_.erase(path) == 0) return status(id, 2, "No such file");
            return status(id, 0, "");
        }
        case fxp::rename: {
            const auto from = in.str();
            const auto to = in.str();
            std::lock_guard lock(mutex_);
            // Every attempt is recorded, including those refused below.
            renames_.emplace_back(from, to);
            // The script's counter is used up by attempts: with 2, the first two renames onto the
            // path fail and the third goes on to the ordinary checks.
            if (auto refused = script_.refused_renames_onto.find(to); refused != script_.refused_renames_onto.end() && refused->second > 0) {
                --refused->second;
                return status(id, 4, "Failure");
            }
            if (!present_.contains(from)) return status(id, 2, "No such file");
            // An existing target is never replaced, so renaming a present file onto itself fails
            // too.
            if (present_.contains(to)) return status(id, 4, "Failure");
            present_.erase(from);
            present_.insert(to);
            return status(id, 0, "");
        }
        case fxp::opendir: {
            const auto path = in.str();
            if (std::ranges::find(script_.unreadable_dirs, path) != script_.unreadable_dirs.end()) {
                return status(id, 3, "Permission denied");
            }
            reply(fxp::handle, id, BodyWriter().str("d001").take());
            return;
        }
        case fxp::mkdir: {
            const auto path = in.str();
            if (std::ranges::find(script_.refused_mkdirs, path) != script_.refused_mkdirs.end()) {
                return status(id, 3, "Permission denied");
            }
            // Success does not add the folder to the script's set, so LSTAT does not learn of it.
            return status(id, 0, "");
        }
        case fxp::realpath: {
            reply(fxp::name, id, BodyWriter().u32(1).str("/fake/home").str("").attrs({}).take());
            return;
        }
        case fxp::readdir: {
            if (script_.endless_batch > 0) {
                BodyWriter names;
                names.u32(static_cast<std::uint32_t>(script_.endless_batch));
                for (std::size_t i = 0; i < script_.endless_batch; ++i) {
                    // Here the counter numbers names, not batches, so no name repeats: batches of
                    // 2 give n0, n1, then n2, n3.
                    const auto n = "n" + std::to_string(next_batch_++);
                    names.str(n).str(n).attrs({});
                }
                reply(fxp::name, id, names.take());
                return;
            }
            // The position belongs to the server, not to a handle, and OPENDIR does not reset it:
            // the batches are handed out once, then status 1 ends the listing.
            if (next_batch_ >= script_.dir_batches.size()) return status(id, 1, "end");
            const auto& batch = script_.dir_batches[next_batch_++];
            BodyWriter names;
            names.u32(static_cast<std::uint32_t>(batch.size()));
            for (const auto& n : batch) {
                sftp::Attributes attrs;
                // "sub/" is listed as "sub" with folder permissions. The size check keeps a lone
                // "/" from becoming an empty name.
                if (n.size() > 1 && n.ends_with('/')) attrs.permissions = 040755;
                const auto name = attrs.permissions ? n.substr(0, n.size() - 1) : n;
                names.str(name).str(name).attrs(attrs);
            }
            reply(fxp::name, id, names.take());
            return;
        }
        case fxp::read: {
            in.str();
            const auto offset = in.u64();
            const auto length = in.u32();
            {
                std::lock_guard lock(mutex_);
                // Keeps the length asked for, before any cap, and also for reads that then fail or
                // hit the end.
                read_lengths_.push_back(length);
            }
            if (script_.fail_reads_from && offset >= *script_.fail_reads_from) return status(id, 4, "read refused");
            if (offset >= script_.file.size()) return status(id, 1, "end");
            // The cap shortens the answer first, then substr clips at the end of the file: 4 bytes
            // asked at offset 8 of a 10-byte file give 2.
            const auto most = std::min(length, script_.most_per_read.value_or(length));
            reply(fxp::data, id, BodyWriter().str(std::string_view(script_.file).substr(offset, most)).take());
            return;
        }
        case fxp::write: {
            in.str();
            const auto offset = in.u64();
            auto data = in.str();
            // A failed WRITE leaves no trace in the lengths, the data or the held ids.
            if (script_.fail_writes) return status(id, 4, "Failure");
            bool release = false;
            {
                std::lock_guard lock(mutex_);
                write_lengths_.push_back(data.size());
                // Keyed by offset, so a second WRITE at the same offset replaces the first.
                written_[offset] = std::move(data);
                held_writes_.push_back(id);
                most_unanswered_ = std::max(most_unanswered_, held_writes_.size());
                // With a threshold of 3, two WRITEs stay unanswered and the third releases all
                // three; with 1, each is answered at once.
                release = held_writes_.size() >= script_.hold_writes_until;
            }
            // Called outside the block above because it locks the same non-recursive mutex itself.
            if (release) release_writes();
            return;
        }
        // Held WRITEs are answered before the CLOSE; those short of the threshold might otherwise
        // wait forever.
        case fxp::close: release_writes(); return status(id, 0, "");
        case fxp::fsetstat:
            if (!script_.mode_answered_first) return status(id, 0, "");
            status(id, 0, "");
            release_writes();
            return;
        case fxp::fstat: {
            sftp::Attributes attrs;
            attrs.size = script_.reported_size.value_or(script_.file.size());
            attrs.permissions = 0100644;
            reply(fxp::attrs, id, BodyWriter().attrs(attrs).take());
            return;
        }
        case fxp::stat: {
            // A success status in place of attributes, so the client gets an answer that holds no
            // permissions.
            if (!script_.stat_permissions) return status(id, 0, "");
            sftp::Attributes attrs;
            attrs.permissions = script_.stat_permissions;
            reply(fxp::attrs, id, BodyWriter().attrs(attrs).take());
            return;
        }
        case fxp::extended: {
            const auto name = in.str();
            {
                std::lock_guard lock(mutex_);
                extended_names_.push_back(name);
            }
            if (name == "limits@openssh.com") {
                if (!script_.limits) return status(id, 4, "no limits here");
                BodyWriter values;
                for (auto v : *script_.limits) values.u64(v);
                reply(fxp::extended_reply, id, values.take());
                return;
            }
            if (name == "posix-rename@openssh.com") {
                const auto from = in.str();
                const auto to = in.str();
                std::lock_guard lock(mutex_);
                // Erasing before inserting replaces an existing target and also leaves a file
                // renamed onto itself in place. These renames go into the extended names, not the
                // list of plain renames.
                if (present_.erase(from) == 0) return status(id, 2, "No such file");
                present_.insert(to);
                return status(id, 0, "");
            }
            // Any other extension counts as a flush: held WRITEs are answered first, then the
            // request itself.
            release_writes();
            return status(id, 0, "");
        }
        default: return status(id, 0, "");
    }
}

// Like the getters below, returns a copy made under the lock, so the caller can look at it while
// the server thread goes on recording.
std::vector<std::uint8_t> FakeSftpServer::request_types() const {
    std::lock_guard lock(mutex_);
    return request_types_;
}

std::vector<std::string> FakeSftpServer::opened_paths() const {
    std::lock_guard lock(mutex_);
    return opened_paths_;
}

std::vector<std::string> FakeSftpServer::removed_paths() const {
    std::lock_guard lock(mutex_);
    return removed_paths_;
}

std::vector<std::pair<std::string, std::string>> FakeSftpServer::renames() const {
    std::lock_guard lock(mutex_);
    return renames_;
}

std::set<std::string> FakeSftpServer::present() const {
    std::lock_guard lock(mutex_);
    return present_;
}

std::vector<std::uint32_t> FakeSftpServer::read_lengths() const {
    std::lock_guard lock(mutex_);
    return read_lengths_;
}

std::vector<std::size_t> FakeSftpServer::write_lengths() const {
    std::lock_guard lock(mutex_);
    return write_lengths_;
}

// The peak, not the current count; it includes the WRITE that triggered a release.
std::size_t FakeSftpServer::most_unanswered_writes() const {
    std::lock_guard lock(mutex_);
    return most_unanswered_;
}

std::vector<std::string> FakeSftpServer::extended_names() const {
    std::lock_guard lock(mutex_);
    return extended_names_;
}

std::size_t FakeSftpServer::engine_unanswered() const {
    auto e = engine_.lock();
    return e ? e->unanswered() : 0;
}

// Joins the pieces in offset order and stops at the first that does not start where the last
// ended: "abc" at 0 and "de" at 5 give "abc<gap>". An overlap is marked the same way.
std::string FakeSftpServer::written() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& [offset, data] : written_) {
        if (offset != all.size()) return all + "<gap>";
        all += data;
    }
    return all;
}

}  // namespace quorvane::test
