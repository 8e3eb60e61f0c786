#pragma once
// The two events of a file transfer, sent to every window: "sftp-progress" while one file's bytes
// move and "sftp-file-done" once per file. The pages keep only the events whose "id" is their own
// connection's. Sending never fails a transfer.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "util/event_sink.h"
#include "util/every_window.h"

namespace quorvane::sftp {

struct TransferProgress {
    std::string id;
    std::string name;
    std::string dir;  // "up" or "down"
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t index = 1;
    std::uint64_t count = 1;
};

void emit_sftp_progress(EventSink& events, const TransferProgress& progress);

// {id, name, dir, size, ok, error}: `error` is empty on success. A `note` on how the file was
// written (it was not atomic) comes as "note" when there is one.
void emit_sftp_file_done(EventSink& events, std::string_view id, std::string_view name, std::string_view dir, std::uint64_t size,
                         const std::expected<void, std::string>& result, std::string_view note = {});

// The progress callback of one file's transfer: everything but (done, total) is bound once.
class ProgressReport {
public:
    ProgressReport(EventSink& events, std::string id, std::string name, std::string dir, std::uint64_t index, std::uint64_t count)
        : events_(events), id_(std::move(id)), name_(std::move(name)), dir_(std::move(dir)), index_(index), count_(count) {}

    void report_transfer_progress(std::uint64_t done, std::uint64_t total) const;

private:
    EventSink& events_;
    std::string id_;
    std::string name_;
    std::string dir_;
    std::uint64_t index_;
    std::uint64_t count_;
};

}  // namespace quorvane::sftp
