#include "sftp/transfer_events.h"

#include "util/json.h"
#include "util/utf8.h"

namespace quorvane::sftp {

// Remote names need not be UTF-8; the page gets them readable rather than not at all.
void emit_sftp_progress(EventSink& events, const TransferProgress& p) {
    Json payload;
    payload["id"] = p.id;
    payload["name"] = util::utf8_lossy(p.name);
    payload["dir"] = p.dir;
    payload["done"] = p.done;
    payload["total"] = p.total;
    payload["index"] = p.index;
    payload["count"] = p.count;
    events.emit(every_window, "sftp-progress", payload);
}

void emit_sftp_file_done(EventSink& events, std::string_view id, std::string_view name, std::string_view dir, std::uint64_t size,
                         const std::expected<void, std::string>& result, std::string_view note) {
    Json payload;
    payload["id"] = id;
    payload["name"] = util::utf8_lossy(name);
    payload["dir"] = dir;
    payload["size"] = size;
    payload["ok"] = result.has_value();
    payload["error"] = result ? std::string() : util::utf8_lossy(result.error());
    if (!note.empty()) payload["note"] = note;
    events.emit(every_window, "sftp-file-done", payload);
}

void ProgressReport::report_transfer_progress(std::uint64_t done, std::uint64_t total) const {
    emit_sftp_progress(events_, {id_, name_, dir_, done, total, index_, count_});
}

}  // namespace quorvane::sftp
