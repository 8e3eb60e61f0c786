/*
 * Creates an Ed25519 key pair in the user's .ssh folder by running ssh-keygen. The requested name
 * is made fit for a file name and the passphrase checked before the folder is touched; then a free
 * path is chosen, the child process run and the public key read back from the file it wrote. A
 * failure at any step ends the run with a text that tells which step it was.
 */
#include "keys/ssh_keygen.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/child_output.h"
#include "util/home_folder.h"
#include "util/os_error.h"
#include "util/read_text_file.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view default_key_name = "quorvane_ed25519";
// ssh-keygen reads a passphrase into a buffer of 1024 bytes and silently drops the rest.
constexpr std::size_t max_passphrase_bytes = 1023;

// Letters and digits of any script pass, so "é" stays, while blanks, dots and slashes don't.
bool keeps(UChar32 c) {
    if (c == '-') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::expected<void, std::string> check_passphrase(std::string_view passphrase) {
    // Each answer to ssh-keygen ends at a line break, so one inside the passphrase would split it
    // and shift the second answer.
    if (passphrase.find_first_of("\r\n") != std::string_view::npos) {
        return std::unexpected(std::string("passphrase must not contain line breaks"));
    }
    if (passphrase.find('\0') != std::string_view::npos) {
        return std::unexpected(std::string("passphrase must not contain NUL characters"));
    }
    // The limit counts bytes, not characters: 600 two-byte letters make 1200 bytes and are
    // refused.
    if (passphrase.size() > max_passphrase_bytes) {
        return std::unexpected("passphrase is too long (at most " + std::to_string(max_passphrase_bytes) + " bytes)");
    }
    return {};
}

std::expected<void, std::string> make_key_folder(const fs::path& folder) {
    std::error_code ec;
    // Makes the home folder if it is missing; .ssh itself is left to mkdir below, which can set
    // its mode.
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return std::unexpected("mkdir .ssh: " + util::os_error_text(ec.value()));
    // Made 0700 as ssh expects of it; an existing folder keeps the mode its owner gave it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected("mkdir .ssh: " + util::last_os_error_text());
    }
    // EEXIST above may also stand for a plain file named .ssh, which is caught here.
    if (!fs::is_directory(folder, ec)) return std::unexpected("mkdir .ssh: " + util::os_error_text(ENOTDIR));
    return {};
}

bool entry_exists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

fs::path free_key_path(const fs::path& folder, const std::string& name) {
    std::string candidate = name;
    for (unsigned counter = 2;; ++counter) {
        const auto path = folder / candidate;
        // Both halves of the pair must be free: with only "work.pub" present, "work" is passed
        // over and "work_2" is tried next.
        if (!entry_exists(path) && !entry_exists(path.string() + ".pub")) return path;
        candidate = name + "_" + std::to_string(counter);
    }
}

}  // namespace

std::string sanitize_key_name(std::string_view name) {
    // Only an empty name gets the default; a single blank becomes "_".
    if (name.empty()) return std::string(default_key_name);
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT moves i past the character and sets c negative for malformed UTF-8, which
        // becomes "_" like any other character not kept.
        if (c >= 0 && keeps(c)) {
            // Copies the character's original bytes, so "my key" gives "my_key" and "../a" gives
            // "___a", which can't leave the folder.
            out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            out += '_';
        }
    }
    return out;
}

std::expected<GeneratedKey, std::string> ssh_keygen_run(std::string name, std::string comment, std::string passphrase) {
    const auto key_name = sanitize_key_name(name);
    if (auto checked = check_passphrase(passphrase); !checked) return std::unexpected(checked.error());
    const auto home = util::home_folder();
    if (!home) return std::unexpected(std::string("no home dir"));
    const auto folder = fs::path(*home) / ".ssh";
    if (auto made = make_key_folder(folder); !made) return std::unexpected(made.error());
    const auto private_path = free_key_path(folder, key_name);

    // Asked twice, as at a terminal. With no terminal and no askpass program to turn to,
    // ssh-keygen reads both answers from its standard input.
    const std::string answers = passphrase + "\n" + passphrase + "\n";
    // The passphrase goes in through standard input, because command-line arguments can show up in
    // process listings. An empty one sends two empty lines, which gives a key without a
    // passphrase.
    util::ChildOptions options;
    options.input = answers;
    // With a display or askpass program set, ssh-keygen could ask in a window instead of reading
    // the answers.
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SSH_ASKPASS", "SSH_ASKPASS_REQUIRE"};
    options.extra_env = {"SSH_ASKPASS_REQUIRE=never"};
    auto run = util::run_child({"ssh-keygen", "-t", "ed25519", "-C", comment, "-f", private_path.string()}, options);
    if (!run) return std::unexpected("ssh-keygen not found: " + run.error());
    // Here the program did start but refused or failed, so its own error output explains why.
    if (run->exit_code != 0) return std::unexpected("ssh-keygen failed: " + util::utf8_lossy(run->err));

    auto public_text = util::read_text_file(private_path.string() + ".pub");
    if (!public_text) return std::unexpected("read pub: " + public_text.error());
    // Trimming removes the line end that closes the .pub file.
    return GeneratedKey{util::utf8_lossy(private_path.native()), std::string(util::trim_white_space(*public_text))};
}

}  // namespace quorvane::keys
