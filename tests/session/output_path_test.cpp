/*
 * Pushes terminal output through session_output_push and checks the places it lands: a bounded
 * ring of raw bytes per session, the session's log file, and the events sent to the page. Ring
 * positions count the bytes pushed for an id since its start, so a reader can resume from a
 * position and learn whether older bytes were lost. session_closed_emit ends the path: the ring is
 * dropped, and the log is written out before ssh-closed goes out. The ring functions take an id
 * and no application context, so the tests use a different id each.
 */
#include <gtest/gtest.h>


#include "app/event_line.h"
#include "session/clean_output_text.h"
#include "session/data_dir.h"
#include "session/output_path.h"
#include "session/session_log.h"
#include "session_fixture.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace quorvane::test {
namespace {

// Printable bytes whose cleaned form is themselves, so positions can be checked in the text.
std::string numbered_output(std::size_t n) {
    std::string out;
    // Byte i is 'a' + i % 26, so a read that starts one byte off gives a different text.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

TEST(OutputRing, KeepsTheNewestBytesAndCountsThemAll) {
    AppFixture f;
    const std::string id = "ring-300k";
    auto output = numbered_output(300'000);
    // 43 pushes: 42 of 7,000 bytes and a last one of 6,000, since substr stops at the end. The
    // ring fills up inside a chunk, not on a chunk border.
    for (std::size_t at = 0; at < output.size(); at += 7'000) {
        session::session_output_push(f.app, id, std::string_view(output).substr(at, 7'000));
    }
    EXPECT_EQ(session::ring_position(id), 300'000u);
    const auto held = output.substr(300'000 - session::RING_CAPACITY);

    auto since_start = session::ring_read_since(id, 0);
    ASSERT_TRUE(since_start);
    EXPECT_TRUE(since_start->dropped);
    EXPECT_EQ(since_start->position, 300'000u);
    EXPECT_EQ(since_start->text, held);

    // 300,000 - 262,144 = 37,856 is the oldest position still held, so a read from exactly there
    // has dropped nothing.
    auto since_oldest = session::ring_read_since(id, 37'856);
    ASSERT_TRUE(since_oldest);
    EXPECT_FALSE(since_oldest->dropped);
    EXPECT_EQ(since_oldest->text, held);

    auto since_middle = session::ring_read_since(id, 299'990);
    ASSERT_TRUE(since_middle);
    EXPECT_EQ(since_middle->text, output.substr(299'990));

    // A position beyond the end gives empty text and the real end, not an error, so a caller can
    // carry on from 300,000.
    auto past_the_end = session::ring_read_since(id, 400'000);
    ASSERT_TRUE(past_the_end);
    EXPECT_EQ(past_the_end->text, "");
    EXPECT_EQ(past_the_end->position, 300'000u);
    EXPECT_FALSE(past_the_end->dropped);

    EXPECT_EQ(session::ring_read_tail(id, 10), output.substr(299'990));
}

TEST(OutputRing, AChunkLargerThanTheRingKeepsItsEnd) {
    AppFixture f;
    auto output = numbered_output(session::RING_CAPACITY + 5);
    session::session_output_push(f.app, "ring-big", "0123456789");
    session::session_output_push(f.app, "ring-big", output);
    // The position also counts bytes that were never kept: the 10 digits plus the whole chunk. The
    // tail asks for capacity + 5 bytes and gets the capacity, so the chunk's first 5 are gone.
    EXPECT_EQ(session::ring_position("ring-big"), output.size() + 10);
    EXPECT_EQ(session::ring_read_tail("ring-big", output.size()), output.substr(5));
}

TEST(OutputRing, ReadsAreCleanedAndDecodedLossily) {
    AppFixture f;
    // A tail that starts inside a character gives one replacement character.
    session::session_output_push(f.app, "ring-text", "\x1b[1m\xed\x95\x9c\x1b[0m ok\r\n");
    EXPECT_EQ(session::ring_read_tail("ring-text", 4000), "\xed\x95\x9c ok\n");
    // The length counts raw bytes, before cleaning. The last 10 of the 16 are " ok\r\n" (5), the
    // reset sequence (4) and \x9c, the final byte of the three-byte character.
    EXPECT_EQ(session::ring_read_tail("ring-text", 10), "\xef\xbf\xbd ok\n");
}

TEST(OutputRing, UnknownAndClosedSessionsHaveNone) {
    AppFixture f;
    EXPECT_EQ(session::ring_position("ring-none"), 0u);
    EXPECT_FALSE(session::ring_read_since("ring-none", 0));
    EXPECT_FALSE(session::ring_read_tail("ring-none", 10));
    session::session_output_push(f.app, "ring-closed", "some output");
    session::session_closed_emit(f.app, "ring-closed", "eof");
    EXPECT_EQ(session::ring_position("ring-closed"), 0u);
    EXPECT_FALSE(session::ring_read_since("ring-closed", 0));
    EXPECT_FALSE(session::ring_read_tail("ring-closed", 10));
}

TEST(OutputEvents, PayloadsAreValidJsonWhateverTheId) {
    AppFixture f;
    const std::string id = "quote\" backslash\\ tab\t bell\x07";
    // The explicit length is needed because the leading zero byte would end a plain C string at
    // once.
    const std::string chunk("\x00\xff\x1b[0m", 6);
    session::session_output_push(f.app, id, chunk);
    session::session_closed_emit(f.app, id, "the \"daemon\" said\\no");

    auto events = f.recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].window, "main");
    EXPECT_EQ(events[0].event, "ssh-data");
    EXPECT_EQ(events[0].payload.dump(), Json({{"sessionId", id}, {"b64", util::base64_encode(chunk)}}).dump());
    EXPECT_EQ(events[1].event, "ssh-closed");
    EXPECT_EQ(events[1].payload.dump(), Json({{"sessionId", id}, {"reason", "the \"daemon\" said\\no"}}).dump());

    // And so is the line the window-less host writes around them.
    for (const auto& payload : f.recorder.raw_payloads()) {
        // Json::parse throws if the quotes or control characters in the id were not escaped.
        auto line = Json::parse(app::event_line("main", "ssh-data", payload));
        EXPECT_EQ(line["payload"]["sessionId"], id);
    }
}

TEST(OutputEvents, OutputIsInTheRingAndTheLogBeforeThePageHearsOfIt) {
    TempHome home;
    AppFixture f;
    const std::string id = "ordered";
    auto log_path = session::toggle_session_log(id, "t", home.root());
    ASSERT_TRUE(log_path && *log_path);
    std::vector<std::string> seen;
    // The recorder calls this during the emit, so it sees the ring and the file as they are when
    // the event goes out, not after the push or close has returned.
    f.recorder.on_event = [&](std::string_view event, const Json&) {
        if (event == "ssh-data") seen.push_back(session::ring_read_tail(id, 100).value_or("none"));
        if (event == "ssh-closed") seen.push_back(read_file(**log_path));
    };
    session::session_output_push(f.app, id, "\x1b[32mfirst\x1b[0m\r\n");
    session::session_closed_emit(f.app, id, "eof");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "first\n");
    EXPECT_EQ(seen[1], std::string(session::LOG_HEADER) + "first\n") << "the log was not written out before ssh-closed";
    EXPECT_FALSE(session::session_log_is_active(id));
}

}  // namespace
}  // namespace quorvane::test
