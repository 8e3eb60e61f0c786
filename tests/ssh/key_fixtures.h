#pragma once
// Private keys in every form a user may bring, made by the real tools.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace quorvane::test {

inline void must_run(const std::vector<std::string>& argv) {
    auto r = run_program(argv, "");
    if (r.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
}

struct KeyFixture {
    std::string name;
    std::filesystem::path path;
    std::string passphrase;   // empty: none
    std::string public_line;  // for authorized_keys
};

inline std::string public_line_of(const std::filesystem::path& key, const std::string& passphrase) {
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto r = run_program({"/usr/bin/ssh-keygen", "-y", "-P", passphrase, "-f", key.string()}, "");
    if (r.exit_code != 0) throw std::runtime_error("ssh-keygen -y failed for " + key.string() + ": " + r.err);
    return r.out;
}

inline KeyFixture openssh_key(const std::filesystem::path& dir, const std::string& name, const std::string& type,
                              const std::string& passphrase) {
    auto path = dir / name;
    must_run({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", name, "-f", path.string()});
    return {name, path, passphrase, public_line_of(path, passphrase)};
}

// A PuTTY key file of `version` (2 or 3) made from a fresh OpenSSH key of `type`.
inline KeyFixture ppk_key(const std::filesystem::path& dir, const std::string& name, const std::string& type,
                          const std::string& passphrase, const std::string& ppk_params) {
    auto source = openssh_key(dir, name + "-source", type, "");
    auto path = dir / (name + ".ppk");
    std::vector<std::string> argv = {"/usr/bin/puttygen", source.path.string(), "-O", "private", "-o", path.string(),
                                     "--ppk-param", ppk_params};
    if (!passphrase.empty()) {
        auto pass_file = dir / (name + ".pass");
        std::ofstream(pass_file) << passphrase << "\n";
        argv.insert(argv.end(), {"--new-passphrase", pass_file.string()});
    }
    must_run(argv);
    return {name, path, passphrase, source.public_line};
}

inline KeyFixture openssl_key(const std::filesystem::path& dir, const std::string& name, std::vector<std::string> argv,
                              const std::string& passphrase) {
    auto path = dir / name;
    argv.insert(argv.begin() + 2, {"-out", path.string()});
    must_run(argv);
    return {name, path, passphrase, public_line_of(path, passphrase)};
}

// Every form that must log in: OpenSSH (encrypted), PKCS#8 encrypted, PKCS#1 under AES-128, SEC1,
// PuTTY 2 and 3 (Argon2id with two lanes, and an unencrypted RSA key).
inline std::vector<KeyFixture> every_key_form(const std::filesystem::path& dir) {
    const std::string pw = "s3cret pass";
    return {
        openssh_key(dir, "openssh-encrypted", "ed25519", pw),
        openssl_key(dir, "pkcs8-encrypted",
                    {"/usr/bin/openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                     "-aes-256-cbc", "-pass", "pass:" + pw},
                    pw),
        openssl_key(dir, "pkcs1-aes128",
                    {"/usr/bin/openssl", "genrsa", "-traditional", "-aes128", "-passout", "pass:" + pw, "2048"}, pw),
        openssl_key(dir, "sec1", {"/usr/bin/openssl", "ecparam", "-genkey", "-name", "prime256v1", "-noout"}, ""),
        ppk_key(dir, "ppk2-encrypted", "ed25519", pw, "version=2"),
        ppk_key(dir, "ppk3-argon2id-two-lanes", "ecdsa", pw, "version=3,kdf=argon2id,memory=8192,passes=2,parallelism=2"),
        ppk_key(dir, "ppk3-plain-rsa", "rsa", "", "version=3"),
    };
}

}  // namespace quorvane::test
