#include "ssh/detail/ppk.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "util/base64.h"
#include "util/utf8.h"

namespace quorvane::ssh::detail {
namespace {

using Bytes = std::string;

// Bounds a hostile file: real keys have a few dozen lines and small Argon2 costs.
constexpr std::size_t max_blob_lines = 4096;
constexpr std::uint32_t max_argon2_memory_kib = 4 * 1024 * 1024;
constexpr std::uint32_t max_argon2_passes = 1000;
constexpr std::uint32_t max_argon2_lanes = 255;

std::unexpected<std::string> damaged(std::string_view what) {
    return std::unexpected("damaged PuTTY key file: " + std::string(what));
}

void put_u32(Bytes& out, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
}

void put_string(Bytes& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// Reads SSH wire strings (and mpints, which have the same framing) out of a blob.
class BlobReader {
public:
    explicit BlobReader(std::string_view blob) : rest_(blob) {}
    std::optional<std::string_view> string() {
        if (rest_.size() < 4) return std::nullopt;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(rest_[i]);
        if (rest_.size() - 4 < n) return std::nullopt;
        auto s = rest_.substr(4, n);
        rest_.remove_prefix(4 + n);
        return s;
    }

private:
    std::string_view rest_;
};

struct PpkFile {
    int version = 0;
    std::string algorithm;
    std::string encryption;
    std::string comment;
    Bytes public_blob;
    Bytes private_blob;
    std::string mac_hex;
    std::map<std::string, std::string, std::less<>> kdf;  // Key-Derivation and Argon2-* headers
};

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

std::optional<Bytes> from_hex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        out.push_back(static_cast<char>(value));
    }
    return out;
}

std::expected<PpkFile, std::string> parse(std::string_view text) {
    auto lines = lines_of(text);
    PpkFile f;
    std::size_t i = 0;
    auto header = [&](std::string_view name) -> std::optional<std::string_view> {
        if (i >= lines.size()) return std::nullopt;
        auto line = lines[i];
        if (!line.starts_with(name) || line.substr(name.size(), 2) != ": ") return std::nullopt;
        ++i;
        return line.substr(name.size() + 2);
    };
    auto blob = [&](std::string_view count_name) -> std::expected<Bytes, std::string> {
        auto count = header(count_name);
        auto n = count ? parse_u32(*count) : std::nullopt;
        if (!n || *n > max_blob_lines || i + *n > lines.size()) return damaged("bad " + std::string(count_name));
        std::string b64;
        for (std::uint32_t k = 0; k < *n; ++k) b64 += lines[i++];
        auto bytes = util::base64_decode(b64);
        if (!bytes) return damaged("bad Base64 after " + std::string(count_name));
        return *bytes;
    };

    if (auto v = header("PuTTY-User-Key-File-3")) f.version = 3, f.algorithm = *v;
    else if (auto v2 = header("PuTTY-User-Key-File-2")) f.version = 2, f.algorithm = *v2;
    else return std::unexpected(std::string("unsupported PuTTY key file version (only formats 2 and 3 are read)"));

    auto encryption = header("Encryption");
    if (!encryption) return damaged("no Encryption line");
    f.encryption = *encryption;
    auto comment = header("Comment");
    if (!comment) return damaged("no Comment line");
    f.comment = *comment;
    auto pub = blob("Public-Lines");
    if (!pub) return std::unexpected(pub.error());
    f.public_blob = std::move(*pub);
    if (f.version == 3 && f.encryption != "none") {
        for (auto name : {"Key-Derivation", "Argon2-Memory", "Argon2-Passes", "Argon2-Parallelism", "Argon2-Salt"}) {
            auto value = header(name);
            if (!value) return damaged("no " + std::string(name) + " line");
            f.kdf.emplace(name, *value);
        }
    }
    auto priv = blob("Private-Lines");
    if (!priv) return std::unexpected(priv.error());
    f.private_blob = std::move(*priv);
    auto mac = header("Private-MAC");
    if (!mac) return damaged("no Private-MAC line");
    f.mac_hex = *mac;
    return f;
}

Bytes sha1(std::string_view data) {
    Bytes out(SHA_DIGEST_LENGTH, '\0');
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

Bytes hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
    Bytes out(EVP_MAX_MD_SIZE, '\0');
    unsigned length = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(out.data()), &length);
    out.resize(length);
    return out;
}

std::expected<Bytes, std::string> aes256_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data) {
    if (data.size() % 16) return damaged("private blob is not a whole number of cipher blocks");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(data.size() + 16, '\0');
    int n = 0, tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1) {
        return std::unexpected(std::string("AES decryption failed"));
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

struct Secrets {
    Bytes cipher_key, iv, mac_key;
};

std::expected<Secrets, std::string> derive_v3(const PpkFile& f, std::string_view passphrase) {
    const auto& flavour = f.kdf.find("Key-Derivation")->second;
    argon2_type type;
    if (flavour == "Argon2id") type = Argon2_id;
    else if (flavour == "Argon2i") type = Argon2_i;
    else if (flavour == "Argon2d") type = Argon2_d;
    else return std::unexpected("unsupported key derivation in PuTTY key file: " + flavour);
    auto memory = parse_u32(f.kdf.find("Argon2-Memory")->second);
    auto passes = parse_u32(f.kdf.find("Argon2-Passes")->second);
    auto lanes = parse_u32(f.kdf.find("Argon2-Parallelism")->second);
    auto salt = from_hex(f.kdf.find("Argon2-Salt")->second);
    if (!memory || !passes || !lanes || !salt || *memory > max_argon2_memory_kib || *passes > max_argon2_passes ||
        *lanes == 0 || *lanes > max_argon2_lanes) {
        return damaged("bad Argon2 parameters");
    }
    Bytes out(80, '\0');
    int rc = argon2_hash(*passes, *memory, *lanes, passphrase.data(), passphrase.size(), salt->data(), salt->size(),
                         out.data(), out.size(), nullptr, 0, type, ARGON2_VERSION_13);
    if (rc != ARGON2_OK) return std::unexpected("key derivation failed: " + std::string(argon2_error_message(rc)));
    return Secrets{out.substr(0, 32), out.substr(32, 16), out.substr(48, 32)};
}

Secrets derive_v2(std::string_view passphrase, bool encrypted) {
    Bytes first, second;
    put_u32(first, 0);
    put_u32(second, 1);
    Bytes key = sha1(first + std::string(passphrase)) + sha1(second + std::string(passphrase));
    return Secrets{key.substr(0, 32), Bytes(16, '\0'),
                   sha1("putty-private-key-file-mac-key" + std::string(encrypted ? passphrase : ""))};
}

// The unencrypted OpenSSH "openssh-key-v1" form of the key, which libssh reads.
std::expected<std::string, std::string> to_openssh(const PpkFile& f, std::string_view private_blob) {
    BlobReader pub(f.public_blob), priv(private_blob);
    auto type = pub.string();
    if (!type || *type != f.algorithm) return damaged("public key does not match its key type");

    Bytes fields;  // the key's private section: type, public fields, private fields
    put_string(fields, *type);
    auto copy = [&](BlobReader& r, int count) {
        std::vector<std::string_view> out;
        for (int k = 0; k < count; ++k) {
            auto s = r.string();
            if (!s) return std::vector<std::string_view>{};
            out.push_back(*s);
        }
        return out;
    };
    if (f.algorithm == "ssh-rsa") {
        auto e_n = copy(pub, 2);
        auto d_p_q_iqmp = copy(priv, 4);
        if (e_n.empty() || d_p_q_iqmp.empty()) return damaged("truncated RSA key");
        for (auto s : {e_n[1], e_n[0], d_p_q_iqmp[0], d_p_q_iqmp[3], d_p_q_iqmp[1], d_p_q_iqmp[2]}) put_string(fields, s);
    } else if (f.algorithm == "ssh-dss") {
        auto pqgy = copy(pub, 4);
        auto x = copy(priv, 1);
        if (pqgy.empty() || x.empty()) return damaged("truncated DSA key");
        for (auto s : pqgy) put_string(fields, s);
        put_string(fields, x[0]);
    } else if (f.algorithm.starts_with("ecdsa-sha2-")) {
        auto curve_q = copy(pub, 2);
        auto d = copy(priv, 1);
        if (curve_q.empty() || d.empty()) return damaged("truncated ECDSA key");
        for (auto s : curve_q) put_string(fields, s);
        put_string(fields, d[0]);
    } else if (f.algorithm == "ssh-ed25519") {
        auto a = copy(pub, 1);
        auto k = copy(priv, 1);
        if (a.empty() || k.empty() || a[0].size() != 32 || k[0].size() != 32) return damaged("truncated Ed25519 key");
        put_string(fields, a[0]);
        put_string(fields, std::string(k[0]) + std::string(a[0]));
    } else {
        return std::unexpected("unsupported key type in PuTTY key file: " + f.algorithm);
    }
    put_string(fields, f.comment);

    std::uint32_t check = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check);
    Bytes section;
    put_u32(section, check);
    put_u32(section, check);
    section += fields;
    for (char pad = 1; section.size() % 8; ++pad) section.push_back(pad);

    Bytes file("openssh-key-v1", 15);  // with its terminating NUL
    put_string(file, "none");
    put_string(file, "none");
    put_string(file, "");
    put_u32(file, 1);
    put_string(file, f.public_blob);
    put_string(file, section);
    OPENSSL_cleanse(section.data(), section.size());
    OPENSSL_cleanse(fields.data(), fields.size());

    auto b64 = util::base64_encode(file);
    OPENSSL_cleanse(file.data(), file.size());
    std::string pem = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (std::size_t at = 0; at < b64.size(); at += 70) pem += b64.substr(at, 70) + "\n";
    pem += "-----END OPENSSH PRIVATE KEY-----\n";
    OPENSSL_cleanse(b64.data(), b64.size());
    return pem;
}

}  // namespace

bool is_ppk(std::string_view text) {
    return util::trim_white_space(text).starts_with("PuTTY-User-Key-File-");
}

std::expected<std::string, std::string> ppk_to_openssh(std::string_view text, const std::optional<std::string>& passphrase) {
    auto file = parse(util::trim_white_space(text));
    if (!file) return std::unexpected(file.error());
    const bool encrypted = file->encryption != "none";
    if (encrypted && file->encryption != "aes256-cbc") {
        return std::unexpected("unsupported encryption in PuTTY key file: " + file->encryption);
    }
    if (encrypted && !passphrase) return std::unexpected(std::string("the key is encrypted and no passphrase was given"));
    const std::string_view pass = encrypted ? std::string_view(*passphrase) : std::string_view();

    Secrets secrets;
    if (file->version == 3) {
        if (encrypted) {
            auto derived = derive_v3(*file, pass);
            if (!derived) return std::unexpected(derived.error());
            secrets = std::move(*derived);
        }
    } else {
        secrets = derive_v2(pass, encrypted);
    }

    Bytes private_blob = file->private_blob;
    if (encrypted) {
        auto plain = aes256_cbc_decrypt(secrets.cipher_key, secrets.iv, private_blob);
        if (!plain) return std::unexpected(plain.error());
        private_blob = std::move(*plain);
    }

    Bytes mac_data;
    put_string(mac_data, file->algorithm);
    put_string(mac_data, file->encryption);
    put_string(mac_data, file->comment);
    put_string(mac_data, file->public_blob);
    put_string(mac_data, private_blob);
    auto mac = hmac(file->version == 3 ? EVP_sha256() : EVP_sha1(), secrets.mac_key, mac_data);
    auto expected_mac = from_hex(file->mac_hex);
    OPENSSL_cleanse(mac_data.data(), mac_data.size());
    if (!expected_mac || expected_mac->size() != mac.size() ||
        CRYPTO_memcmp(expected_mac->data(), mac.data(), mac.size()) != 0) {
        OPENSSL_cleanse(private_blob.data(), private_blob.size());
        return std::unexpected(std::string(encrypted ? "wrong passphrase or damaged PuTTY key file (MAC check failed)"
                                                     : "damaged PuTTY key file (MAC check failed)"));
    }
    auto pem = to_openssh(*file, private_blob);
    OPENSSL_cleanse(private_blob.data(), private_blob.size());
    OPENSSL_cleanse(secrets.cipher_key.data(), secrets.cipher_key.size());
    return pem;
}

}  // namespace quorvane::ssh::detail
