#pragma once
// A minisign key pair made for one test with the minisign program, and signatures made with it.
#include <filesystem>
#include <string>

#include "support/temp_home.h"

namespace quorvane::test {

class MinisignKeys {
public:
    MinisignKeys();
    // The public key file as the application's configuration holds it: the Base64 of the whole file.
    std::string public_key() const;
    // The key line alone (the second line of the file).
    std::string public_key_line() const;
    // The .minisig text of `data`, prehashed unless `legacy`, with `trusted_comment`.
    std::string sign(const std::string& data, const std::string& trusted_comment = "release", bool legacy = false) const;

private:
    TempDir dir_;
};

}  // namespace quorvane::test
