/*
 * Records cleaned session output in log files, with one writer per session id in a shared table.
 * The output path finds the writer under the table lock, then cleans the chunk and appends it
 * under the writer's own lock. Starting opens the file and adds the header before the writer
 * enters the table; stopping takes the writer out and then flushes it. File writes happen outside
 * the table lock, so a slow disk does not hold up other sessions' lookups.
 */
#include "session/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "session/clean_output_text.h"
#include "util/clock.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::session {
namespace {

constexpr std::size_t log_buffer_bytes = 8192;
// Terminal output can hold secrets: only the user may read the logs.
constexpr mode_t logs_folder_mode = 0700;
constexpr mode_t log_file_mode = 0600;

// An open log file behind a buffer of 8,192 bytes. Shared, so that the output path appends without
// holding the table lock; the file is flushed and closed with the last reference.
class SessionLogWriter {
public:
    explicit SessionLogWriter(int fd) : fd_(fd) { buffer_.reserve(log_buffer_bytes); }
    SessionLogWriter(const SessionLogWriter&) = delete;
    SessionLogWriter& operator=(const SessionLogWriter&) = delete;
    // Needs no lock: it runs when the last reference goes, so no append or flush can still be
    // under way.
    ~SessionLogWriter() {
        write_out();
        ::close(fd_);
    }

    void append(std::string_view text) {
        std::lock_guard lock(mutex_);
        // Held text goes out first to keep the order: with 8,000 bytes buffered, a text of 300
        // would make 8,300, so the 8,000 are written and the 300 start the next buffer.
        if (buffer_.size() + text.size() > log_buffer_bytes) write_out();
        // The buffer is empty whenever this branch is taken, since a single byte in it would have
        // pushed the sum past the limit above.
        if (text.size() >= log_buffer_bytes) write_all(text);
        else buffer_.append(text);
    }

    void flush() {
        std::lock_guard lock(mutex_);
        write_out();
    }

private:
    void write_out() {
        write_all(buffer_);
        buffer_.clear();
    }

    // Errors are dropped with the text: the session must go on whatever its log does.
    void write_all(std::string_view text) {
        while (!text.empty()) {
            ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            // A write may take only part of the text: if 5,000 of 8,192 bytes are taken, the next
            // round offers the remaining 3,192.
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::mutex mutex_;
    int fd_;
    std::string buffer_;
};

struct SessionLogs {
    std::mutex mutex;
    // The transparent comparison allows lookup by string_view, without building a string for every
    // chunk.
    std::map<std::string, std::shared_ptr<SessionLogWriter>, std::less<>> writers;
};

// Never destroyed: output may still arrive from threads that outlive the exit of main.
SessionLogs& session_logs() {
    static auto* table = new SessionLogs;
    return *table;
}

std::shared_ptr<SessionLogWriter> find_writer(std::string_view session_id) {
    auto& logs = session_logs();
    std::lock_guard lock(logs.mutex);
    auto it = logs.writers.find(session_id);
    return it == logs.writers.end() ? nullptr : it->second;
}

bool is_title_character(UChar32 c) {
    if (c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string local_timestamp() {
    std::tm now = util::local_time_now();
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &now);
    return std::string(text, n);
}

}  // namespace

std::string sanitize_log_title(std::string_view title) {
    std::string cleaned;
    cleaned.reserve(title.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    const auto length = static_cast<std::int32_t>(title.size());
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t start = i;
        UChar32 c;
        // Moves i past one whole character and makes c negative for malformed UTF-8, which then
        // becomes a hyphen like any other unwanted character.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && is_title_character(c)) cleaned.append(title.substr(start, i - start));
        else cleaned.push_back('-');
    }
    auto first = cleaned.find_first_not_of('-');
    if (first == std::string::npos) return {};
    // Only the ends are trimmed; inner runs of hyphens stay. The title "/var/log: a/" becomes
    // "-var-log--a-" and then "var-log--a".
    return cleaned.substr(first, cleaned.find_last_not_of('-') - first + 1);
}

std::expected<std::optional<std::string>, std::string> toggle_session_log(std::string_view session_id,
                                                                          std::string_view title,
                                                                          const std::filesystem::path& data_folder) {
    if (session_log_is_active(session_id)) {
        session_log_stop(session_id);
        return std::nullopt;
    }
    std::string name = local_timestamp();
    if (auto cleaned = sanitize_log_title(title); !cleaned.empty()) name += "-" + cleaned;
    name += ".log";
    auto folder = data_folder / "logs";
    auto path = folder / name;

    // Failures here are left to the open below to report.
    std::error_code ignored;
    // Only the data folder is made here. The logs folder is made by its own mkdir call so that it
    // is created with the restricted mode; one that already exists keeps its mode.
    std::filesystem::create_directories(data_folder, ignored);
    ::mkdir(folder.c_str(), logs_folder_mode);

    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, log_file_mode);
    if (fd < 0) return std::unexpected("open log " + util::utf8_lossy(path.string()) + ": " + util::last_os_error_text());
    auto writer = std::make_shared<SessionLogWriter>(fd);
    writer->append(LOG_HEADER);

    // Declared outside the locked block so that a replaced writer is flushed and closed after the
    // unlock. There is one to replace when two toggles of the same session both found logging off.
    std::shared_ptr<SessionLogWriter> replaced;
    {
        auto& logs = session_logs();
        std::lock_guard lock(logs.mutex);
        auto& slot = logs.writers[std::string(session_id)];
        replaced = std::exchange(slot, std::move(writer));
    }
    return util::utf8_lossy(path.string());
}

bool session_log_is_active(std::string_view session_id) { return find_writer(session_id) != nullptr; }

void session_log_stop(std::string_view session_id) {
    std::shared_ptr<SessionLogWriter> writer;
    {
        auto& logs = session_logs();
        std::lock_guard lock(logs.mutex);
        auto it = logs.writers.find(session_id);
        if (it == logs.writers.end()) return;
        writer = std::move(it->second);
        logs.writers.erase(it);
    }
    // An append that found the writer earlier may still add text after this flush; that text is
    // written when the append drops the last reference.
    writer->flush();
}

void session_log_append(std::string_view session_id, std::string_view chunk) {
    // This reference keeps the writer and its file open even if logging is stopped while the chunk
    // is being cleaned.
    auto writer = find_writer(session_id);
    if (!writer) return;
    std::string text;
    text.reserve(chunk.size());
    clean_output_text(chunk, text);
    if (!text.empty()) writer->append(text);
}

}  // namespace quorvane::session
