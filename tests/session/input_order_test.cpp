// A session's input is applied in the order the page sent it, however many requests are in flight.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "support/host_process.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

// Keys a user might type, in an order that shows any two of them trading places.
std::string typed_text(std::size_t keys) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 pick(22);
    std::string text;
    for (std::size_t i = 1; i <= keys; ++i) {
        // Short lines keep the terminal's line editing out of the way.
        text += i % 64 == 0 ? '\r' : alphabet[pick() % alphabet.size()];
    }
    return text + '\r';
}

TEST(SessionInputOrder, ThreeThousandSingleKeysReachTheShellInOrder) {
    TempHome home;
    const auto file = home.home() / "typed";
    HostProcess host;
    Json opened = host.call(1, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string id = opened["ok"];
    // The quotes keep the echoed command line from reading as the shell's answer.
    host.type(2, id, "echo RE''ADY; exec cat > \"$HOME/typed\"\r");
    ASSERT_TRUE(host.output_has(id, "READY\r\n"));

    const std::string text = typed_text(3000);
    // Sent without waiting for answers; drained now and then only so that neither pipe fills.
    constexpr std::size_t drain_every = 500;
    int request = 3;
    for (std::size_t i = 0; i < text.size(); ++i) {
        host.send(request++, "ssh_send", {{"sessionId", id}, {"b64", util::base64_encode(std::string(1, text[i]))}});
        if ((i + 1) % drain_every == 0) host.until([](const Json&) { return false; }, std::chrono::milliseconds(1));
    }
    int answered_ok = 0;
    host.until([&](const Json& l) {
        if (l.contains("id") && l["id"].get<int>() > 2 && l.contains("ok") && l["ok"].is_null()) ++answered_ok;
        return answered_ok == request - 3;
    });
    EXPECT_EQ(answered_ok, request - 3) << "every send is answered null";
    // The second end-of-file ends cat even when the keys came out of order and left a line open.
    host.type(request, id, "\x04\x04");
    ASSERT_FALSE(host.closed(id).is_null()) << "cat did not end at the end of input";

    std::ifstream in(file, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    std::string want = text;
    for (auto& c : want) c = c == '\r' ? '\n' : c;
    EXPECT_EQ(written.str(), want);
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
