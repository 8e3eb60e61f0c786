// How a key joins a remote authorized_keys file: which public file is read, what of it is sent,
// whether the remote file already holds it, and what is appended to each kind of remote ending.
#include <gtest/gtest.h>

#include "keys/authorized_keys.h"

namespace quorvane::keys {
namespace {

TEST(AuthorizedKeys, ThePublicFileIsBesideTheKey) {
    EXPECT_EQ(public_key_path("/k/id"), "/k/id.pub");
    EXPECT_EQ(public_key_path("/k/id.pub"), "/k/id.pub");
    EXPECT_EQ(public_key_path("/k/id.PUB"), "/k/id.PUB.pub");
}

TEST(AuthorizedKeys, OnlyOneLineOfPublicKeyIsSent) {
    struct Case {
        const char* name;
        std::string text;
        std::expected<std::string, std::string> want;
    };
    const Case cases[] = {
        {"trimmed", " \tssh-ed25519 AAAA work laptop\r\n\n", "ssh-ed25519 AAAA work laptop"},
        {"blanks and line breaks", " \n\t\r\n \xe2\x80\x83", std::unexpected("public key file is empty")},
        {"two lines", "ssh-ed25519 AAAA a\nssh-ed25519 BBBB b\n",
         std::unexpected("public key file holds more than one line")},
        {"a private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----\n",
         std::unexpected("public key file holds a private key")},
        {"a one-line private key", "PuTTY-User-Key-File PRIVATE KEY x", std::unexpected("public key file holds a private key")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_from_public_file(c.text), c.want);
    }
}

TEST(AuthorizedKeys, TheKeyFolderIsUnderTheRemoteHomeOrRelative) {
    struct Case {
        std::optional<std::string> home;
        std::string folder;
    };
    const Case cases[] = {
        {"/home/u", "/home/u/.ssh"},
        {"/home/u//", "/home/u/.ssh"},
        {"/", "/.ssh"},
        // Unresolved: the server puts it in the login folder, never under "/".
        {std::nullopt, ".ssh"},
        {"", ".ssh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.value_or("(none)"));
        EXPECT_EQ(remote_key_folder(c.home), c.folder);
    }
}

TEST(AuthorizedKeys, AKeyIsThereOnlyAsAWholeLine) {
    const std::string key = "ssh-ed25519 AAAA work laptop";
    struct Case {
        const char* name;
        std::string content;
        bool held;
    };
    const Case cases[] = {
        {"nothing", "", false},
        {"among others", "ssh-rsa X a\n" + key + "\nssh-rsa Y b\n", true},
        {"last, without a line feed", "ssh-rsa X a\n" + key, true},
        {"with blanks and a carriage return", "  " + key + " \t\r\n", true},
        {"another comment", "ssh-ed25519 AAAA home desktop\n", false},
        {"behind options", "no-pty " + key + "\n", false},
        {"other case", "ssh-ed25519 AAAA Work laptop\n", false},
        {"a longer line", key + "2\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holds_key(c.content, key), c.held);
    }
}

TEST(AuthorizedKeys, AnAppendStartsOnALineOfItsOwn) {
    struct Case {
        const char* name;
        RemoteKeys remote;
        std::string want;
    };
    const Case cases[] = {
        {"no file yet", {false, "", 0}, "K\n"},
        {"ends in a line feed", {true, "A\n", 2}, "K\n"},
        {"no final line feed", {true, "A", 1}, "\nK\n"},
        {"empty", {true, "", 0}, "\nK\n"},
        {"read stopped early", {true, "A\n", 9}, "\nK\n"},
        {"past the read limit", {true, std::string(0x100000 - 1, 'x') + "\n", 0x100000 + 5}, "\nK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_to_append(c.remote, "K"), c.want);
    }
}

}  // namespace
}  // namespace quorvane::keys
