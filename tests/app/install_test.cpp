// `cmake --install` of the real build into a fresh prefix, as a user installs the application, and
// the entries the installed program and the build's own program then write.
#include <gtest/gtest.h>
#include <elf.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <optional>
#include <regex>

#include "app/context_menu.h"
#include "support/build_paths.h"
#include "support/files.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// The value of `key` in a desktop entry, or empty.
std::string entry_value(const std::string& text, const std::string& key) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("(^|\n)" + key + "=([^\n]*)")) ? m[2].str() : "";
}

// The names of an ELF file's sections that start with ".debug", or nullopt when it cannot be read.
std::optional<std::vector<std::string>> debug_sections(const fs::path& file) {
    const std::string bytes = read_file(file);
    Elf64_Ehdr header{};
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto table_end = header.e_shoff + std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shstrndx >= header.e_shnum || table_end > bytes.size()) {
        return std::nullopt;
    }
    auto section = [&](std::size_t i) {
        Elf64_Shdr s{};
        std::memcpy(&s, bytes.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    const auto names = section(header.e_shstrndx);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const auto at = names.sh_offset + section(i).sh_name;
        if (at >= bytes.size()) return std::nullopt;
        const std::string name(bytes.c_str() + at);
        if (name.starts_with(".debug")) found.push_back(name);
    }
    return found;
}

struct PngSize {
    int width = 0, height = 0;
};
PngSize png_size(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    PngSize size{int(image.width), int(image.height)};
    png_image_free(&image);
    return size;
}

class Install : public ::testing::Test {
protected:
    // A space in the prefix: the launcher's Exec line has to quote it.
    void SetUp() override {
        prefix_ = dir_.path() / "my prefix";
        auto r = run_program({CMAKE_COMMAND, "--install", build::build_dir(), "--prefix", prefix_.string(), "--strip"},
                             "", std::chrono::seconds(120));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    fs::path bin(const std::string& name) const { return prefix_ / "bin" / name; }
    fs::path launcher() const { return prefix_ / "share" / "applications" / "app.quorvane.desktop.desktop"; }

    TempDir dir_;
    fs::path prefix_;
};

// The README's install: the programs without their debug information, which is most of a build's.
TEST_F(Install, PutsTheProgramsTheLauncherAndTheIconInPlace) {
    for (const char* name : {"quorvane", "quorvane-daemon", "quorvane-agent"}) {
        EXPECT_EQ(::access(bin(name).c_str(), X_OK), 0) << name;
        EXPECT_EQ(debug_sections(bin(name)), std::vector<std::string>{}) << name;
    }

    auto valid = run_program({DESKTOP_FILE_VALIDATE, launcher().string()}, "");
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
    const std::string text = read_file(launcher());
    EXPECT_EQ(entry_value(text, "Exec"), "\"" + bin("quorvane").string() + "\"");
    EXPECT_EQ(entry_value(text, "Type"), "Application");

    const std::string icon = entry_value(text, "Icon");
    ASSERT_FALSE(icon.empty());
    const auto theme = prefix_ / "share" / "icons" / "hicolor";
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const auto file = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (icon + ".png");
        const auto got = png_size(file);
        EXPECT_EQ(got.width, size) << file;
        EXPECT_EQ(got.height, size) << file;
    }
    EXPECT_EQ(read_file(theme / "scalable" / "apps" / (icon + ".svg")).rfind("<svg ", 0), 0u);
}

// A local shell of the installed application has the installed agent client first on its PATH,
// with the build nowhere on it.
TEST_F(Install, ShellsOfTheInstalledProgramFindTheAgentClient) {
    TempHome home;
    save_use_daemon(false);
    ScopedEnv path("PATH", "/usr/bin:/bin");
    HostProcess host(bin("quorvane").string());
    Json opened = host.call(1, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string id = opened["ok"];
    host.type(2, id, "echo \"[$(command -v quorvane-agent)]\"\r");
    EXPECT_TRUE(host.output_has(id, "[" + bin("quorvane-agent").string() + "]")) << host.output(id);
    host.end_session(3, id);
    EXPECT_EQ(host.quit(), 0);
}

// The installed program names itself and the daemon beside it; the build's own program, with the
// installed one on PATH, names the installed one too.
TEST_F(Install, EntriesNameTheInstalledPrograms) {
    TempHome home;
    save_use_daemon(true);
    const auto autostart = home.config_home() / "autostart" / "quorvane-daemon.desktop";
    const auto folder_entry = app::context_menu_files(home.data_home(), "").front().path;
    const std::string daemon_exec = "\"" + bin("quorvane-daemon").string() + "\" --autostart";
    const std::string folder_exec = "\"" + bin("quorvane").string() + "\" --cwd %f";

    struct Case {
        const char* what;
        std::string program;
        std::string path;
    };
    const Case cases[] = {
        {"installed", bin("quorvane").string(), std::getenv("PATH")},
        {"build, installed on PATH", build::quorvane(), (prefix_ / "bin").string() + ":" + std::getenv("PATH")},
    };
    for (const auto& c : cases) {
        fs::remove(autostart);
        fs::remove(folder_entry);
        ScopedEnv path("PATH", c.path);
        HostProcess host(c.program);
        EXPECT_EQ(host.call(1, "set_context_menu", {{"enabled", true}})["ok"], nullptr) << c.what;
        EXPECT_EQ(host.quit(), 0) << c.what;
        EXPECT_EQ(entry_value(read_file(autostart), "Exec"), daemon_exec) << c.what;
        EXPECT_EQ(entry_value(read_file(folder_entry), "Exec"), folder_exec) << c.what;
        EXPECT_EQ(entry_value(read_file(folder_entry), "Icon"), "app.quorvane.desktop") << c.what;
    }
}

}  // namespace
}  // namespace quorvane::test
