/*
 * Connects the page's scrollback commands to the functions that work on the snapshot files. Each
 * awaitable command copies the arguments its file work needs into a lambda, awaits that lambda on
 * the blocking pool and answers with its result; the delete does its work directly in the call.
 * Failures travel as error text, while null means either "done" or "nothing found", depending on
 * the command.
 */
#include "scrollback/scrollback_commands.h"

#include <exception>
#include <optional>

#include "command/runtime.h"
#include "scrollback/scrollback_files.h"
#include "session/data_dir.h"
#include "util/base64.h"

namespace quorvane::scrollback {
namespace {

// The awaitable commands call this inside their work, so looking up the data folder happens on the
// pool too.
std::filesystem::path scrollback_folder() { return session::data_dir() / "scrollback"; }

// Runs file work on the blocking pool; an exception there becomes the command's error. The work is
// taken by name, as run_blocking needs it.
template <class F>
boost::asio::awaitable<command::Result> on_blocking_pool(const command::Call& call, F& work) {
    // Both parameters are references and must outlive the suspension: each caller keeps `work` as
    // a local of its own coroutine and awaits at once.
    try {
        co_return co_await command::run_blocking(call.app.runtime, work);
    } catch (const std::exception& e) {
        co_return std::unexpected(std::string(e.what()));
    }
}

template <class T>
Json json_or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

boost::asio::awaitable<command::Result> scrollback_save(const command::CallWith<ScrollbackSaveArgs>& call) {
    // Decoded before any file work, so bad input leaves the stored files as they were.
    auto bytes = util::base64_decode(call.args.b64);
    if (!bytes) co_return std::unexpected("bad base64: " + bytes.error());
    auto session = call.args.session;
    auto position = call.args.pos;
    auto owner = call.args.owner;
    // A session without a position, or the reverse, writes no .pos and leaves an existing one in
    // place.
    bool with_pos = session && position;
    // A value the .pos line cannot carry is refused before anything is written.
    if (with_pos) {
        if (auto checked = check_pos_values(*session, owner); !checked) co_return std::unexpected(checked.error());
    }
    // Everything is captured by value, so the work on the pool does not read `call`.
    auto work = [id = call.args.id, bytes = std::move(*bytes), session, position, owner, with_pos]() -> command::Result {
        auto folder = scrollback_folder();
        // The .pos is a hint for re-attaching; a failure to write it must not lose the snapshot.
        if (with_pos) (void)write_scrollback_pos(folder, id, *session, *position, owner);
        // A bad id fails the .pos write silently as well; this is the write that reports it.
        auto written = write_scrollback_bin(folder, id, bytes);
        if (!written) return std::unexpected(written.error());
        return Json(nullptr);
    };
    co_return co_await on_blocking_pool(call, work);
}

boost::asio::awaitable<command::Result> scrollback_load(const command::CallWith<ScrollbackIdArgs>& call) {
    auto work = [id = call.args.id]() -> command::Result {
        auto tail = load_scrollback_tail(scrollback_folder(), id);
        if (!tail) return std::unexpected(tail.error());
        // The outer level is an error, the inner one a snapshot that could not be opened. An empty
        // file is neither and gets encoded.
        if (!*tail) return Json(nullptr);
        return Json(util::base64_encode(**tail));
    };
    co_return co_await on_blocking_pool(call, work);
}

boost::asio::awaitable<command::Result> scrollback_position(const command::CallWith<ScrollbackPositionArgs>& call) {
    // A bad id, a missing record and a record of another session all answer null.
    auto work = [id = call.args.id, session = call.args.session]() {
        return command::Result(json_or_null(pos_position_for_session(scrollback_folder(), id, session)));
    };
    co_return co_await on_blocking_pool(call, work);
}

boost::asio::awaitable<command::Result> scrollback_session(const command::CallWith<ScrollbackSessionArgs>& call) {
    auto work = [id = call.args.id, owner = call.args.owner]() {
        return command::Result(json_or_null(pos_session_for_owner(scrollback_folder(), id, owner)));
    };
    co_return co_await on_blocking_pool(call, work);
}

boost::asio::awaitable<command::Result> scrollback_gc(const command::CallWith<ScrollbackGcArgs>& call) {
    auto work = [keep = call.args.keep]() {
        // With an empty `keep`, all snapshots go.
        gc_scrollback_files(scrollback_folder(), keep);
        return command::Result(Json(nullptr));
    };
    co_return co_await on_blocking_pool(call, work);
}

command::Result scrollback_delete(const command::CallWith<ScrollbackIdArgs>& call) {
    // The outcome is not reported: the answer is null even for a bad id.
    delete_scrollback_files(scrollback_folder(), call.args.id);
    return Json(nullptr);
}

}  // namespace quorvane::scrollback
