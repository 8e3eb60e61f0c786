/*
 * Drives the minisign program to make a key pair in a temporary folder and to sign data with it.
 * The constructor must have succeeded before the other methods can read the key files, and the
 * keys vanish with the object.
 */
#include "update/minisign_keys.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "util/base64.h"

namespace quorvane::test {

// -W makes a secret key without a password, so neither this run nor later signing has to ask for
// one.
MinisignKeys::MinisignKeys() {
    auto made = run_program({"/usr/bin/minisign", "-G", "-W", "-p", (dir_.path() / "key.pub").string(), "-s",
                             (dir_.path() / "key.sec").string()},
                            "");
    EXPECT_EQ(made.exit_code, 0) << made.err;
}

std::string MinisignKeys::public_key() const { return util::base64_encode(read_file(dir_.path() / "key.pub")); }

std::string MinisignKeys::public_key_line() const { return split_lines(read_file(dir_.path() / "key.pub")).at(1); }

std::string MinisignKeys::sign(const std::string& data, const std::string& trusted_comment, bool legacy) const {
    // Each call reuses the same file name, so the signature is read back before another call can
    // replace it.
    auto file = dir_.path() / "data";
    write_file(file, data);
    std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-s", (dir_.path() / "key.sec").string(), "-m", file.string(),
                                     "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    auto signed_ = run_program(argv, "");
    EXPECT_EQ(signed_.exit_code, 0) << signed_.err;
    return read_file(file.string() + ".minisig");
}

}  // namespace quorvane::test
