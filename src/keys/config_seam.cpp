#include "keys/config_seam.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "app/command_args.h"
#include "util/os_error.h"

namespace quorvane::config {
namespace {

std::expected<std::uint16_t, std::string> read_port(const Json& value) {
    auto n = app::read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!n) return std::unexpected(n.error());
    return static_cast<std::uint16_t>(*n);
}

std::expected<std::string, std::string> read_text(const Json& value) {
    if (!value.is_string()) return std::unexpected(app::invalid_type_text(value, "a string"));
    return value.get<std::string>();
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::expected<Forward, std::string> read_forward(const Json& v) {
    Forward f;
    if (v.is_array()) {
        if (v.size() < 3) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct Forward with 3 elements");
        if (v.size() > 3) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
        auto lp = read_port(v[0]);
        if (!lp) return std::unexpected(lp.error());
        auto rh = read_text(v[1]);
        if (!rh) return std::unexpected(rh.error());
        auto rp = read_port(v[2]);
        if (!rp) return std::unexpected(rp.error());
        return Forward{*lp, std::move(*rh), *rp};
    }
    if (!v.is_object()) return std::unexpected(app::invalid_type_text(v, "struct Forward"));
    bool has_lp = false, has_rh = false, has_rp = false;
    for (const auto& [key, item] : v.items()) {
        if (key == "localPort") {
            auto p = read_port(item);
            if (!p) return std::unexpected(p.error());
            f.local_port = *p, has_lp = true;
        } else if (key == "remoteHost") {
            auto t = read_text(item);
            if (!t) return std::unexpected(t.error());
            f.remote_host = std::move(*t), has_rh = true;
        } else if (key == "remotePort") {
            auto p = read_port(item);
            if (!p) return std::unexpected(p.error());
            f.remote_port = *p, has_rp = true;
        }
    }
    if (!has_lp) return std::unexpected(missing_field("localPort"));
    if (!has_rh) return std::unexpected(missing_field("remoteHost"));
    if (!has_rp) return std::unexpected(missing_field("remotePort"));
    return f;
}

std::expected<EnvVar, std::string> read_env(const Json& v) {
    if (v.is_array()) {
        if (v.size() < 2) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct EnvVar with 2 elements");
        if (v.size() > 2) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
        auto k = read_text(v[0]);
        if (!k) return std::unexpected(k.error());
        auto val = read_text(v[1]);
        if (!val) return std::unexpected(val.error());
        return EnvVar{std::move(*k), std::move(*val)};
    }
    if (!v.is_object()) return std::unexpected(app::invalid_type_text(v, "struct EnvVar"));
    EnvVar e;
    bool has_key = false, has_value = false;
    for (const auto& [key, item] : v.items()) {
        if (key != "key" && key != "value") continue;
        auto t = read_text(item);
        if (!t) return std::unexpected(t.error());
        if (key == "key") e.key = std::move(*t), has_key = true;
        else e.value = std::move(*t), has_value = true;
    }
    if (!has_key) return std::unexpected(missing_field("key"));
    if (!has_value) return std::unexpected(missing_field("value"));
    return e;
}

template <class T, class Read>
std::expected<std::vector<T>, std::string> read_list(const Json& value, Read read) {
    if (!value.is_array()) return std::unexpected(app::invalid_type_text(value, "a sequence"));
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto& item : value) {
        auto r = read(item);
        if (!r) return std::unexpected(r.error());
        list.push_back(std::move(*r));
    }
    return list;
}

}  // namespace

std::filesystem::path data_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::filesystem::path(xdg) / "Quorvane";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "Quorvane";
}

std::mutex& store_lock() {
    static std::mutex lock;
    return lock;
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
    auto tmp = path;
    tmp.replace_extension("tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("write " + tmp.string() + ": " + util::last_os_error_text());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto text = util::last_os_error_text();
            ::close(fd);
            return std::unexpected("write " + tmp.string() + ": " + text);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        auto text = util::last_os_error_text();
        ::close(fd);
        return std::unexpected("sync " + tmp.string() + ": " + text);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return std::unexpected("replace " + path.string() + ": " + util::last_os_error_text());
    return {};
}

std::expected<std::vector<Forward>, std::string> read_forward_list_value(const Json& value) {
    return read_list<Forward>(value, read_forward);
}

std::expected<std::vector<EnvVar>, std::string> read_env_list_value(const Json& value) {
    return read_list<EnvVar>(value, read_env);
}

std::string default_term() { return "xterm-256color"; }

}  // namespace quorvane::config
