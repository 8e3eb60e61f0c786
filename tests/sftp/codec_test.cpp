// The pure parts of the SFTP client: the reply decoder, the request lengths a session's settings
// give, the paste name rule and the listing's records and order.
#include <gtest/gtest.h>

#include "sftp/detail/codec.h"
#include "sftp/detail/remote_path.h"
#include "sftp/sftp_entry.h"

namespace quorvane::sftp {
namespace {

using namespace detail;

std::string u32(std::uint32_t v) { return BodyWriter().u32(v).take(); }
std::string str(std::string_view s) { return BodyWriter().str(s).take(); }

TEST(SftpCodec, FramesSplitAnywhereComeOutWhole) {
    const auto stream = encode_packet(fxp::status, 7, u32(2) + str("gone") + str("")) + encode_packet(fxp::handle, 8, str("h1"));
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        FrameSplitter splitter;
        std::vector<Reply> replies;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            splitter.feed(std::string_view(stream).substr(at, piece));
            for (;;) {
                auto next = splitter.next();
                ASSERT_TRUE(next) << next.error();
                if (!*next) break;
                auto reply = reply_of(std::move(**next));
                ASSERT_TRUE(reply);
                replies.push_back(*reply);
            }
        }
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].id, 7u);
        EXPECT_EQ(decode_status(replies[0].body)->message, "gone");
        EXPECT_EQ(*decode_handle(replies[1].body), "h1");
        EXPECT_EQ(splitter.pending_bytes(), 0u);
    }
}

TEST(SftpCodec, OversizeAndEmptyLengthsBreakTheStream) {
    struct Case {
        const char* name;
        std::uint32_t length;
        const char* error;  // none: waits for more
    };
    const Case cases[] = {
        {"at the cap", max_incoming_packet_bytes, nullptr},
        {"one over the cap", max_incoming_packet_bytes + 1, "Limit exceeded: packet of 16777217 bytes is over the limit of 16777216"},
        {"largest length", 0xFFFFFFFFu, "Limit exceeded: packet of 4294967295 bytes is over the limit of 16777216"},
        {"zero", 0, "malformed packet: length 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSplitter splitter;
        splitter.feed(u32(c.length) + "\x65");
        auto next = splitter.next();
        if (!c.error) {
            ASSERT_TRUE(next);
            EXPECT_FALSE(*next);
            continue;
        }
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error(), c.error);
    }
}

TEST(SftpCodec, RepliesThatEndTooSoonAreMalformed) {
    const auto attrs_all = BodyWriter().attrs({.size = 5, .uid = 1, .gid = 2, .permissions = 040755, .atime = 3, .mtime = 4}).take();
    struct Case {
        const char* name;
        std::function<bool(std::string_view)> decodes;
        std::string whole;
    };
    const Case cases[] = {
        {"status", [](std::string_view b) { return decode_status(b).has_value(); }, u32(4) + str("msg") + str("en")},
        {"handle", [](std::string_view b) { return decode_handle(b).has_value(); }, str("handle")},
        {"attrs", [](std::string_view b) { return decode_attrs(b).has_value(); }, attrs_all},
        {"name", [](std::string_view b) { return decode_name(b).has_value(); }, u32(1) + str("f") + str("long f") + attrs_all},
        {"version", [](std::string_view b) { return decode_version(b).has_value(); }, u32(3) + str("a@b") + str("1")},
        {"limits", [](std::string_view b) { return decode_limits(b).has_value(); }, std::string(32, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.decodes(c.whole));
        // A status without message and language is still read; every other cut is refused.
        for (std::size_t cut = 0; cut < c.whole.size(); ++cut) {
            const bool optional_tail = std::string_view(c.name) == "status" && (cut == 4 || cut == 11);
            const bool version_no_pairs = std::string_view(c.name) == "version" && cut == 4;
            EXPECT_EQ(c.decodes(std::string_view(c.whole).substr(0, cut)), optional_tail || version_no_pairs) << "cut at " << cut;
        }
    }
}

TEST(SftpCodec, AttributesAndNamesReadBack) {
    const Attributes all{.size = 5, .uid = 1, .gid = 2, .permissions = 040755, .atime = 3, .mtime = 4};
    EXPECT_EQ(*decode_attrs(BodyWriter().attrs(all).take()), all);
    EXPECT_EQ(*decode_attrs(BodyWriter().attrs({}).take()), Attributes{});
    // Extended pairs are read past; a count far beyond the body is refused, not allocated.
    auto extended = u32(0x80000001u) + BodyWriter().u64(9).take() + u32(1) + str("k") + str("v");
    EXPECT_EQ(decode_attrs(extended)->size, 9u);
    EXPECT_FALSE(decode_attrs(u32(0x80000000u) + u32(0xFFFFFFFFu)));
    EXPECT_FALSE(decode_name(u32(0xFFFFFFFFu)));

    auto names = decode_name(u32(2) + str("a") + str("-rw a") + BodyWriter().attrs({.size = 1}).take() + str("b") + str("") +
                             BodyWriter().attrs({}).take());
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 2u);
    EXPECT_EQ((*names)[0].filename, "a");
    EXPECT_EQ((*names)[0].attrs.size, 1u);
    EXPECT_EQ((*names)[1].filename, "b");
}

TEST(SftpCodec, LimitsTakeZeroAsAbsentAndIgnoreTrailingBytes) {
    auto data = BodyWriter().u64(32768).u64(0).u64(65536).u64(0).take() + "extra";
    EXPECT_EQ(*decode_limits(data), (ServerLimits{32768, std::nullopt, 65536, std::nullopt}));
    EXPECT_EQ(decode_limits(std::string(31, '\0')).error(), "malformed limits reply");
}

TEST(SftpCodec, StatusTexts) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Ok"},
        {1, "Eof"},
        {2, "No such file"},
        {3, "Permission denied"},
        {4, "Failure"},
        {5, "Bad message"},
        {6, "No connection"},
        {7, "Connection lost"},
        {8, "Operation unsupported"},
        {9, "Unknown status 9"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

TEST(SftpSettings, RequestLengthsFollowTheServersLimits) {
    struct Case {
        const char* name;
        std::optional<ServerLimits> limits;
        std::uint64_t read, write;  // the write for a 4-byte handle
    };
    const Case cases[] = {
        {"no limits", std::nullopt, 262'135, 262'119},
        {"packet 32768 only", ServerLimits{32768, {}, {}, {}}, 32'759, 32'743},
        {"read and write limits win over the packet", ServerLimits{32768, 65536, 70000, {}}, 65'536, 70'000},
        {"packet above the cap", ServerLimits{1u << 20, {}, {}, {}}, 262'135, 262'119},
        {"packet below the headers", ServerLimits{8, {}, {}, {}}, 0, 0},
        // Its low 32 bits would make a cap of 1000, or of nothing at all for 2^32 itself.
        {"packet too large for 32 bits", ServerLimits{(1ull << 32) + 1000, {}, {}, {}}, 262'135, 262'119},
        {"packet of 2^32", ServerLimits{1ull << 32, {}, {}, {}}, 262'135, 262'119},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSettings s;
        if (c.limits) apply_limits(s, *c.limits);
        EXPECT_EQ(read_request_length(s), c.read);
        EXPECT_EQ(write_request_length(s, 4), c.write);
    }
}

TEST(SftpSettings, ExtensionsCountOnlyWithTheirExactData) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    auto offered = offers_of(Pairs{{"fsync@openssh.com", "1"}, {"hardlink@openssh.com", "1"}, {"statvfs@openssh.com", "2"}, {"limits@openssh.com", "1"}, {"posix-rename@openssh.com", "1"}});
    EXPECT_TRUE(offered.settings.fsync_offered && offered.settings.hard_links_offered && offered.settings.statvfs_offered);
    EXPECT_TRUE(offered.settings.posix_rename_offered);
    EXPECT_TRUE(offered.limits_offered);
    auto wrong = offers_of(Pairs{{"fsync@openssh.com", "2"}, {"hardlink@openssh.com", "2"}, {"statvfs@openssh.com", "1"}, {"limits@openssh.com", "2"}, {"posix-rename@openssh.com", "2"}});
    EXPECT_FALSE(wrong.settings.fsync_offered || wrong.settings.hard_links_offered || wrong.settings.statvfs_offered);
    EXPECT_FALSE(wrong.settings.posix_rename_offered);
    EXPECT_FALSE(wrong.limits_offered);
}

TEST(SftpPasteName, PlainNamesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"photo.png", true},
        {"ab:c.png", true},
        {"photo..png", true},
        {"name\\", true},
        {"name\\.", true},
        {"name/./", true},
        {"", false},
        {".", false},
        {"..", false},
        {"D:x.png", false},
        {"x:y.png", false},
        {"a\\b", false},
        {"a/b", false},
        {"\\x", false},
        {"/x", false},
        {"\\\\srv\\s", false},
        {"\\\\?\\C:", false},
        {"a\\..", false},
        {"./x", false},
        {"../x", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(is_plain_name(name), ok) << name;
}

TEST(SftpListing, PathsJoinAsListed) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/etc"},
        {"/home/u/", "/home/u/etc"},
        {"/home/u", "/home/u/etc"},
        {"", "/etc"},
        {"logs//", "logs//etc"},
        {".", "./etc"},
    };
    for (const auto& [folder, path] : cases) {
        auto listed = listing_of(folder, {{"etc", {}}});
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].path, path) << folder;
    }
}

TEST(SftpListing, FoldersFirstThenLowerCasedNames) {
    const Attributes folder{.permissions = 040755};
    const Attributes file{.size = 12, .permissions = 0100644, .atime = 1, .mtime = 1700000000};
    std::vector<DirEntry> read = {{".", folder}, {"..", folder}, {"b.txt", file}, {"A", folder}, {"a", file}, {"Zeta", folder}, {"beta", folder}, {"zebra", file}, {"Émile", file}, {"README", file}, {"readme", file}, {".bashrc", file}, {"link", {.permissions = 0120777}}, {"bare", {}}};
    auto listed = listing_of("/d", std::move(read));
    std::vector<std::string> names;
    for (const auto& e : listed) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "beta", "Zeta", ".bashrc", "a", "b.txt", "bare", "link", "README", "readme",
                                               "zebra", "Émile"}));
    const auto& b = listed[5];
    EXPECT_FALSE(b.is_dir);
    EXPECT_EQ(b.size, 12u);
    EXPECT_EQ(b.mtime, 1700000000u);
    const auto& bare = listed[6];
    EXPECT_EQ(bare.size, 0u);
    EXPECT_EQ(bare.mtime, 0u);
    EXPECT_EQ(listing_json({b}).dump(), R"([{"name":"b.txt","path":"/d/b.txt","isDir":false,"size":12,"mtime":1700000000}])");
}

TEST(SftpListing, OnlyDotsGiveNothing) {
    EXPECT_TRUE(listing_of("/", {{".", {}}, {"..", {}}}).empty());
}

}  // namespace
}  // namespace quorvane::sftp
