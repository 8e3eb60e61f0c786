// The package check: only data signed by the configured key, in the prehashed form, with an intact
// trusted comment, passes.
#include "update/signature.h"

#include <gtest/gtest.h>

#include "update/minisign_keys.h"
#include "util/base64.h"

namespace quorvane::update {
namespace {

const std::string package =
    "\x7f"
    "ELF pretend executable\n";

TEST(UpdateSignature, AcceptsTheSignerInEitherTextForm) {
    test::MinisignKeys keys;
    std::string sig = keys.sign(package);
    EXPECT_TRUE(verify_signature(keys.public_key(), sig, package));
    EXPECT_TRUE(verify_signature(keys.public_key_line(), util::base64_encode(sig), package));
}

TEST(UpdateSignature, RefusesWhatDoesNotComeFromTheKey) {
    test::MinisignKeys keys, other;
    std::string sig = keys.sign(package);
    std::string changed_comment = sig;
    changed_comment.replace(changed_comment.find("trusted comment: release"), 24, "trusted comment: releasX");
    struct Case {
        const char* name;
        std::string key, signature, data;
        const char* error;
    };
    const Case cases[] = {
        {"one byte changed", keys.public_key(), sig, package + "!", "signature: the package does not match its signature"},
        {"empty package", keys.public_key(), sig, "", "signature: the package does not match its signature"},
        {"another key", other.public_key(), sig, package, "signature: signed with another key"},
        {"trusted comment edited", keys.public_key(), changed_comment, package,
         "signature: the trusted comment does not match its signature"},
        {"unhashed form", keys.public_key(), keys.sign(package, "release", true), package,
         "signature: unsupported signature algorithm"},
        {"garbage signature", keys.public_key(), "not a signature", package, "signature: not a minisign signature"},
        {"truncated signature", keys.public_key(), sig.substr(0, sig.find("trusted comment")), package,
         "signature: not a minisign signature"},
        {"garbage key", "RWQ", sig, package, "signature: the public key is not a minisign key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = verify_signature(c.key, c.signature, c.data);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace
}  // namespace quorvane::update
