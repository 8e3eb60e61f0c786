// Reading what an agent sends: lists of identities, sign requests and the key types in blobs.
#include <gtest/gtest.h>

#include "ssh/agent_protocol.h"

namespace quorvane::ssh::detail::agent {
namespace {

// Builds agent messages byte by byte and checks how they are read, both well formed and damaged.
// The helpers nest: u32 writes four bytes with the highest first, str puts such a length before
// its text, and blob and answer assemble a key and a whole identities reply from those. Each test
// hands the bytes to a reading function and compares the values or the exact error text. Bodies
// start at the type byte or, for sign requests, at the first field; the length prefix of a message
// is checked on its own.
std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string str(std::string_view s) { return u32(static_cast<std::uint32_t>(s.size())) + std::string(s); }
// Only the type name in front is read by these tests; what follows is filler, not a usable key.
std::string blob(std::string_view type) { return str(type) + str("key material"); }
// The count is given apart from the entries so that a case can make the two disagree.
std::string answer(std::uint32_t count, std::string entries) {
    return std::string(1, static_cast<char>(msg_identities_answer)) + u32(count) + entries;
}

TEST(AgentProtocol, IdentitiesReplies) {
    const std::string ed = blob("ssh-ed25519"), cert = blob("ssh-rsa-cert-v01@openssh.com");
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> blobs;
        const char* error;
    };
    // A reply of another type, failure included, reads as an empty list and not as an error. In
    // the cut count, answer(0, "") is five bytes, one of type and four of count, and the first
    // three leave half a count. The one-byte blob is framed correctly but is too short to hold
    // even the length of a type name.
    const Case cases[] = {
        {"two keys in the agent's order", answer(2, str(ed) + str("laptop") + str(cert) + str("")), {ed, cert}, nullptr},
        {"no keys", answer(0, ""), {}, nullptr},
        {"a failure instead of a list", std::string(1, static_cast<char>(msg_failure)), {}, nullptr},
        {"some other message", std::string(1, '\x63') + "junk", {}, nullptr},
        {"count cut short", answer(0, "").substr(0, 3), {}, "malformed reply from the agent"},
        {"fewer identities than counted", answer(2, str(ed) + str("c")), {}, "malformed reply from the agent"},
        {"comment missing", answer(1, str(ed)), {}, "malformed reply from the agent"},
        {"blob longer than the message", answer(1, u32(1000) + "ssh"), {}, "malformed reply from the agent"},
        {"bytes after the last identity", answer(1, str(ed) + str("c") + "x"), {}, "malformed reply from the agent"},
        {"a blob that is not a key", answer(1, str("\x01") + str("c")), {}, "an identity in the agent's reply is not a key"},
        {"absurd count", answer(0xffffffff, ""), {}, "too many identities in the agent's reply (4294967295)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_identities_reply(c.body);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        std::vector<std::string> blobs;
        for (const auto& id : *r) blobs.push_back(id.blob);
        EXPECT_EQ(blobs, c.blobs);
    }
}

TEST(AgentProtocol, AnAnswerWeWriteReadsBack) {
    const std::vector<Identity> ids = {{blob("ssh-ed25519"), "one"}, {blob("ecdsa-sha2-nistp256"), ""}};
    // The written answer goes straight into the reader, so it begins at the type byte with no
    // length prefix.
    auto back = read_identities_reply(identities_answer(ids));
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].comment, "one");
    EXPECT_EQ((*back)[1].blob, ids[1].blob);
}

TEST(AgentProtocol, MessageLengths) {
    struct Case {
        const char* name;
        std::string prefix;
        std::optional<std::uint32_t> length;
        const char* error;
    };
    // The limit is inclusive: 262144 bytes pass and 262145 are refused. Zero is refused as well,
    // since a message needs at least its type byte.
    const Case cases[] = {
        {"ordinary", u32(5), 5, nullptr},
        {"at the limit", u32(max_message_bytes), max_message_bytes, nullptr},
        {"over the limit", u32(max_message_bytes + 1), std::nullopt, "agent message too long (262145 bytes)"},
        {"empty message", u32(0), std::nullopt, "malformed reply from the agent"},
        {"prefix cut short", "\0\0\0", std::nullopt, "malformed reply from the agent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = body_length(c.prefix);
        if (c.length) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.length);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(AgentProtocol, SignRequests) {
    auto ok = read_sign_request(str("KEY") + str("data") + u32(4));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->key_blob, "KEY");
    EXPECT_EQ(ok->data, "data");
    EXPECT_EQ(ok->flags, 4u);
    // In turn: the flags are absent, one byte is left after the flags, and a length of 9 is
    // followed by only three bytes.
    for (const std::string& bad : {str("KEY") + str("data"), str("KEY") + str("data") + u32(0) + "x", u32(9) + "KEY"}) {
        auto r = read_sign_request(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "malformed sign request");
    }
}

TEST(AgentProtocol, CertificatesAreKnownByTheirTypeName) {
    struct Case {
        const char* type;
        bool certificate;
    };
    // The suffix decides, but something must stand before it: the last case is the bare suffix and
    // does not count as a certificate.
    const Case cases[] = {
        {"ssh-ed25519", false},
        {"ssh-rsa", false},
        {"ssh-ed25519-cert-v01@openssh.com", true},
        {"ecdsa-sha2-nistp256-cert-v01@openssh.com", true},
        {"sk-ssh-ed25519-cert-v01@openssh.com", true},
        {"-cert-v01@openssh.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto type = key_type_of(blob(c.type));
        ASSERT_TRUE(type);
        EXPECT_EQ(*type, c.type);
        EXPECT_EQ(is_certificate_type(*type), c.certificate);
    }
}

}  // namespace
}  // namespace quorvane::ssh::detail::agent
