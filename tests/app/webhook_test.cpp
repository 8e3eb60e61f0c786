// send_webhook against a local receiver, through the real program.
#include <gtest/gtest.h>

#include "support/host_process.h"
#include "support/http_receiver.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

// Sends webhooks through the running program and checks both ends: the requests HttpReceiver
// recorded and the answers the program gave. webhook() builds one request, and the first two tests
// pass a batch of them to stdio_exchange. Answers are then looked up by id and received requests
// by path, so the checks don't depend on the order in which either came in. The last test talks to
// a HostProcess instead, because its answer comes only after a time limit.
Json webhook(int id, const std::string& url, const std::string& text, Json format = Json()) {
    Json args = {{"url", url}, {"text", text}};
    // A null format leaves the key out of the arguments, which is how a test sends a request that
    // names no format at all.
    if (!format.is_null() || format.is_string()) args["format"] = format;
    return request(id, "send_webhook", args);
}

TEST(Webhook, TextAndJsonForms) {
    TempHome home;
    HttpReceiver receiver;
    // Holds what JSON must escape (quotes, a backslash, a line feed) and a three-byte UTF-8
    // character, so one text shows both that the plain form sends it unchanged and how the JSON
    // form encodes it.
    const std::string tricky = "done \"q\" \\ line\nnext \xed\x95\x9c";
    auto lines = stdio_exchange({
        webhook(1, receiver.url("/text"), tricky, "text"),
        webhook(2, receiver.url("/json"), tricky),
        webhook(3, receiver.url("/json2"), "", "Text"),
        webhook(4, receiver.url("/empty"), "", "text"),
    });
    for (int id = 1; id <= 4; ++id) EXPECT_EQ(answer_for(lines, id)["ok"], nullptr) << id;

    auto got = receiver.received();
    // Stops here on a wrong count: by_path[...] below makes an empty record for a path that never
    // arrived, and headers.at would throw on it.
    ASSERT_EQ(got.size(), 4u);
    std::map<std::string, HttpReceiver::Received> by_path;
    for (auto& r : got) by_path[r.path] = r;

    const auto& text = by_path["/text"];
    EXPECT_EQ(text.method, "POST");
    EXPECT_EQ(text.headers.at("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(text.headers.at("x-title"), "Quorvane");
    EXPECT_EQ(text.body, tricky);

    const auto& json = by_path["/json"];
    EXPECT_EQ(json.headers.at("content-type"), "application/json");
    EXPECT_EQ(json.headers.count("x-title"), 0u);
    // The same text stands under three keys. Quotes, backslash and line feed are escaped, while
    // the UTF-8 bytes go out as they are. Those bytes sit in ordinary literals between the raw
    // ones because \x has no meaning inside a raw string.
    EXPECT_EQ(json.body, R"({"content":"done \"q\" \\ line\nnext )"
                         "\xed\x95\x9c"
                         R"(","message":"done \"q\" \\ line\nnext )"
                         "\xed\x95\x9c"
                         R"(","text":"done \"q\" \\ line\nnext )"
                         "\xed\x95\x9c"
                         R"("})");

    // Request 3 asked for "Text" with a capital and still got the JSON body, so only the exact
    // "text" selects the plain form. Empty text is sent in both forms: as three empty strings
    // here, as an empty body below.
    EXPECT_EQ(by_path["/json2"].body, R"({"content":"","message":"","text":""})");
    EXPECT_EQ(by_path["/empty"].body, "");
}

TEST(Webhook, StatusFailuresAndRefusedAddresses) {
    TempHome home;
    HttpReceiver receiver;
    receiver.answer("/missing", {404});
    receiver.answer("/broken", {500});
    // Points back at this receiver, so a followed redirect would show up as an extra request to
    // /missing, which the count at the end looks for.
    receiver.answer("/moved", {.status = 302, .headers = {"Location: /missing"}});
    receiver.answer("/moved-with-body", {.status = 307, .headers = {"Location: http://127.0.0.2:9/elsewhere"}});
    receiver.answer("/created", {201});
    receiver.answer("/empty", {204});
    auto lines = stdio_exchange({
        webhook(1, receiver.url("/missing"), "x"),
        webhook(2, receiver.url("/moved"), "x"),
        webhook(3, "HTTPS://example.invalid/", "x"),
        webhook(4, " http://127.0.0.1/", "x"),
        webhook(5, receiver.url("/broken"), "x"),
        webhook(6, receiver.url("/created"), "x"),
        webhook(7, receiver.url("/empty"), "x"),
        webhook(8, "https://", "x"),
        request(9, "send_webhook", {{"url", receiver.url("/x")}, {"text", 5}}),
        webhook(10, receiver.url("/moved-with-body"), "x"),
    });
    EXPECT_EQ(answer_for(lines, 1)["err"], "webhook: " + receiver.url("/missing") + ": status code 404");
    // The configured address is the only one posted to: a redirect is reported, never followed.
    EXPECT_EQ(answer_for(lines, 2)["err"], "webhook: " + receiver.url("/moved") + ": status code 302 (redirect to /missing not followed)");
    // The Location value is repeated in the error as the receiver gave it: relative for /moved, a
    // full address here.
    EXPECT_EQ(answer_for(lines, 10)["err"], "webhook: " + receiver.url("/moved-with-body") +
                                                ": status code 307 (redirect to http://127.0.0.2:9/elsewhere not followed)");
    EXPECT_EQ(answer_for(lines, 3)["err"], "webhook URL must start with http(s)://");
    EXPECT_EQ(answer_for(lines, 4)["err"], "webhook URL must start with http(s)://");
    EXPECT_EQ(answer_for(lines, 5)["err"], "webhook: " + receiver.url("/broken") + ": status code 500");
    EXPECT_EQ(answer_for(lines, 6)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 7)["ok"], nullptr);
    EXPECT_TRUE(answer_for(lines, 8)["err"].get<std::string>().starts_with("webhook: "));
    EXPECT_EQ(answer_for(lines, 9)["err"],
              "invalid args `text` for command `send_webhook`: invalid type: integer `5`, expected a string");
    // Request 1 accounts for the single hit; a second would mean that the redirect from /moved had
    // been followed.
    std::size_t to_missing = 0;
    for (const auto& r : receiver.received()) to_missing += r.path == "/missing";
    EXPECT_EQ(to_missing, 1u);
}

TEST(Webhook, SilentReceiverFailsAtTheTimeLimit) {
    TempHome home;
    HttpReceiver receiver;
    receiver.answer("/silent", {.silent = true});
    // Asked with the input held open: at its end the host waits only 5 seconds for what still runs.
    HostProcess host;
    // Only the args of this request are used, since host.call takes the id and the command name
    // itself.
    const Json sent = webhook(1, receiver.url("/silent"), "x");
    const Json answer = host.call(1, "send_webhook", sent["args"]);
    EXPECT_EQ(host.quit(), 0);
    // Stops before the conversion to std::string below, which throws when the value is not a
    // string.
    ASSERT_TRUE(answer["err"].is_string()) << answer;
    const std::string err = answer["err"];
    EXPECT_TRUE(err.starts_with("webhook: ")) << err;
    EXPECT_NE(err.find("timed out"), std::string::npos) << err;
}

}  // namespace
}  // namespace quorvane::test
