// The known_hosts store: lookups, legacy migration and the rewrites that must never lose a line.
#include <gtest/gtest.h>


#include "keys/known_hosts.h"
#include "support/build_paths.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::keys {
namespace {

using test::read_file;
using test::write_file;

using test::TempHome;

const std::string F1 = "SHA256:1111111111111111111111111111111111111111111";
const std::string F2 = "SHA256:2222222222222222222222222222222222222222222";

TEST(KnownHostsLookup, AnswersByEntryKeyAndFirstMatchingLineDecides) {
    TempHome home;
    // No file exists yet, which reads as an empty store and not as an error.
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-ed25519", F1), HostKeyStatus::Unknown);
    // Two lines share one key, so F2 is answered as Changed although a later line holds it. The
    // blank, tab and carriage return around F1 must be trimmed for it to match, and the comment,
    // the empty line and "nospace" must be passed over.
    write_file(known_hosts_path(), "# comment\n\nnospace\nh:22:ssh-ed25519 \t" + F1 + " \r\nh:22:ssh-ed25519 " + F2 + "\n");
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* algorithm;
        std::string fingerprint;
        HostKeyStatus want;
    };
    // Changed needs a line with the same host, port and algorithm. A difference in any of these,
    // even the case of the host, gives Unknown.
    const Case cases[] = {
        {"h", 22, "ssh-ed25519", F1, HostKeyStatus::Trusted},
        {"h", 22, "ssh-ed25519", F2, HostKeyStatus::Changed},
        {"h", 22, "ssh-rsa", F1, HostKeyStatus::Unknown},
        {"H", 22, "ssh-ed25519", F1, HostKeyStatus::Unknown},
        {"h", 2222, "ssh-ed25519", F1, HostKeyStatus::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port) + ":" + c.algorithm);
        EXPECT_EQ(known_hosts_lookup(c.host, c.port, c.algorithm, c.fingerprint), c.want);
    }
}

TEST(KnownHostsLookup, MatchingLegacyLineIsMigratedToAnEntryAtTheEnd) {
    TempHome home;
    // Legacy lines are "host:port fingerprint", with no algorithm. There are two for h:22, and the
    // one that matches F1 comes second.
    write_file(known_hosts_path(), "a:1:ssh-rsa R\nh:22 OLD\nh:22 " + F1 + "\r\nb:2:ssh-rsa R\n");
    // No legacy line holds F2, so the answer is Changed and nothing is migrated: the file keeps
    // even its carriage return.
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-ed25519", F2), HostKeyStatus::Changed);
    EXPECT_EQ(read_file(known_hosts_path()), "a:1:ssh-rsa R\nh:22 OLD\nh:22 " + F1 + "\r\nb:2:ssh-rsa R\n");

    // Unlike entries, legacy lines are not decided by the first one: F1 is trusted despite OLD
    // before it. The migration then drops both h:22 lines and appends one entry with the algorithm
    // asked for.
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-ed25519", F1), HostKeyStatus::Trusted);
    EXPECT_EQ(read_file(known_hosts_path()), "a:1:ssh-rsa R\nb:2:ssh-rsa R\nh:22:ssh-ed25519 " + F1 + "\n");
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-ed25519", F1), HostKeyStatus::Trusted);
}

TEST(KnownHostsLookup, UnreadableOrNonUtf8FileCountsAsEmptyAndIsNotRewritten) {
    TempHome home;
    const std::string bad = "h:22 " + F1 + "\n\xff\xfe\n";
    write_file(known_hosts_path(), bad);
    // The first line alone would match and be migrated, but one bad line makes the lookup treat
    // the whole file as empty.
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-ed25519", F1), HostKeyStatus::Unknown);
    // Changing the store is stricter than looking up: a rewrite that began from an "empty" file
    // would lose every line, so append and forget must fail instead.
    auto appended = known_hosts_append("x", 1, "ssh-rsa", F2);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error(), "read " + known_hosts_path().string() + ": stream did not contain valid UTF-8");
    auto forgotten = known_hosts_forget("h", 22);
    ASSERT_FALSE(forgotten);
    EXPECT_EQ(read_file(known_hosts_path()), bad);
}

TEST(KnownHostsAppend, ReplacesTheKeysEntryAndLegacyLinesKeepingOtherAlgorithms) {
    TempHome home;
    // The old ssh-ed25519 entry and the legacy "h:22 L" go. The ssh-rsa entry stays, as do
    // "h:222", which merely starts alike, and the bare "h:22", which has no space and so is no
    // legacy line.
    write_file(known_hosts_path(), "h:22:ssh-ed25519 OLD\nh:22:ssh-rsa R\nh:22 L\nh:222:ssh-ed25519 X\nh:22\n");
    ASSERT_TRUE(known_hosts_append("h", 22, "ssh-ed25519", F1));
    EXPECT_EQ(read_file(known_hosts_path()), "h:22:ssh-rsa R\nh:222:ssh-ed25519 X\nh:22\nh:22:ssh-ed25519 " + F1 + "\n");
}

TEST(KnownHostsForget, RemovesOnlyThatHostAndPort) {
    TempHome home;
    // Ports 2, 22 and 221 begin alike, so a plain prefix match on "h:2" would take lines of the
    // other two. The port must be followed by a colon or a space, which also spares the bare
    // "h:22".
    const std::string text = "h:22:ssh-ed25519 A\nh:22:ssh-rsa R\nh:22 L\nh:2:ssh-rsa Q\nh:22\nh:221:ssh-rsa Z\n";
    write_file(known_hosts_path(), text);
    ASSERT_TRUE(known_hosts_forget("h", 2));
    EXPECT_EQ(read_file(known_hosts_path()), "h:22:ssh-ed25519 A\nh:22:ssh-rsa R\nh:22 L\nh:22\nh:221:ssh-rsa Z\n");
    ASSERT_TRUE(known_hosts_forget("h", 22));
    EXPECT_EQ(read_file(known_hosts_path()), "h:22\nh:221:ssh-rsa Z\n");
}

TEST(KnownHostsForget, MissingFileOrNoLineKeptLeavesASingleNewline) {
    TempHome home;
    // Forgetting in a missing file succeeds and still writes, so the file exists afterwards.
    ASSERT_TRUE(known_hosts_forget("h", 22));
    EXPECT_EQ(read_file(known_hosts_path()), "\n");
    write_file(known_hosts_path(), "h:22:ssh-rsa R\n");
    ASSERT_TRUE(known_hosts_forget("h", 22));
    EXPECT_EQ(read_file(known_hosts_path()), "\n");
}

// The two commands, through the real program's command host.
std::vector<Json> run_commands(const std::vector<Json>& requests) {
    // Each request becomes one line of JSON with its index as id. The answers are returned in the
    // order printed, without looking at their ids, and callers pair answer i with request i.
    std::string input;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Json r = requests[i];
        r["id"] = i;
        input += r.dump() + "\n";
    }
    auto result = test::run_program({test::build::quorvane(), "--stdio"}, input);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<Json> answers;
    for (const auto& line : test::split_lines(result.out)) answers.push_back(Json::parse(line));
    return answers;
}

// The port is a plain int so that a test can send one that does not fit in 16 bits.
Json trust(const std::string& host, int port, const std::string& detail) {
    return {{"cmd", "trust_host_key"}, {"args", {{"host", host}, {"port", port}, {"detail", detail}}}};
}

TEST(HostKeyCommands, TrustCreatesTheFileAndForgetRemovesTheEntry) {
    TempHome home;
    auto answers = run_commands({trust("h", 22, "ssh-ed25519 " + F1)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["ok"], nullptr);
    EXPECT_EQ(read_file(known_hosts_path()), "h:22:ssh-ed25519 " + F1 + "\n");

    // The forget for port 2 must find nothing to remove: both port 22 entries are expected
    // afterwards.
    answers = run_commands({trust("h", 22, "ssh-rsa  " + F2), {{"cmd", "forget_host_key"}, {"args", {{"host", "h"}, {"port", 2}}}}});
    EXPECT_EQ(read_file(known_hosts_path()), "h:22:ssh-ed25519 " + F1 + "\nh:22:ssh-rsa  " + F2 + "\n");
    // Two blanks are stored as given; values are trimmed when compared.
    EXPECT_EQ(known_hosts_lookup("h", 22, "ssh-rsa", F2), HostKeyStatus::Trusted);

    // Forgetting names no algorithm, so one request removes both the ssh-ed25519 and the ssh-rsa
    // entry.
    answers = run_commands({{{"cmd", "forget_host_key"}, {"args", {{"host", "h"}, {"port", 22}}}}});
    EXPECT_EQ(answers[0]["ok"], nullptr);
    EXPECT_EQ(read_file(known_hosts_path()), "\n");
}

TEST(HostKeyCommands, MalformedInputIsRefusedAndNothingIsWritten) {
    TempHome home;
    const std::string format = "fingerprint must be \"algorithm fingerprint\"";
    const std::string blank_host = "host must not contain blanks or line breaks";
    struct Case {
        Json request;
        std::string error;
    };
    // The store is line based and a key ends at the first space, so stray characters would change
    // what a line means. A line break in the detail or host would start a second entry, and the
    // host "evil:22:ssh-rsa x h" would give a line whose key is "evil:22:ssh-rsa", an entry for
    // another host. Port 65536 is one above the largest 16-bit value and fails earlier, when the
    // arguments are parsed.
    const Case cases[] = {
        {trust("h", 22, "ssh-ed25519"), format},
        {trust("h", 22, " SHA256:x"), format},
        {trust("h", 22, "ssh-ed25519 "), format},
        {trust("h", 22, "ssh-ed25519 " + F1 + "\nevil:22:ssh-ed25519 x"), format},
        {trust("h", 22, "ssh-ed25519 " + F1 + "\r"), format},
        {trust("h\nevil:22:ssh-rsa", 22, "ssh-rsa " + F1), blank_host},
        {trust("evil:22:ssh-rsa x h", 22, "ssh-rsa " + F1), blank_host},
        {trust("h", 65536, "ssh-rsa " + F1), "invalid args `port` for command `trust_host_key`: invalid value: integer `65536`, expected u16"},
    };
    std::vector<Json> requests;
    for (const auto& c : cases) requests.push_back(c.request);
    auto answers = run_commands(requests);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].request.dump());
        EXPECT_EQ(answers[i]["err"], cases[i].error);
    }
    // Checked after the whole batch, so it holds for every request above.
    EXPECT_FALSE(std::filesystem::exists(known_hosts_path()));
}

TEST(HostKeyCommands, TrustReportsAFailedWriteAndKeepsTheOldFile) {
    TempHome home;
    write_file(known_hosts_path(), "a:1:ssh-rsa R\n");
    std::vector<Json> answers;
    {
        // The old file is 14 bytes and fits within 20, but the new content must hold that line
        // plus an entry of which "h:22:ssh-ed25519 " alone is 17, so the write fails partway.
        test::FileSizeLimit limit(20);  // a disk that fills up during the write, inherited by the program
        answers = run_commands({trust("h", 22, "ssh-ed25519 " + F1)});
    }
    ASSERT_EQ(answers.size(), 1u);
    const std::string error = answers[0]["err"];
    // The new content goes to a file beside the real one, which is why the failure leaves
    // known_hosts whole. What follows ".tmp-" is not fixed here, so only the start and end of the
    // message are compared.
    const std::string start = "write " + known_hosts_path().string() + ".tmp-";
    EXPECT_TRUE(error.starts_with(start) && error.ends_with(": File too large (os error 27)")) << error;
    EXPECT_EQ(read_file(known_hosts_path()), "a:1:ssh-rsa R\n");
}

}  // namespace
}  // namespace quorvane::keys
