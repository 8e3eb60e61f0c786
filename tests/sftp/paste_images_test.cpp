// Pasted images: the PNG encoding, the names, the size limit, the local paste folder as the
// commands fill and empty it, and the modes of the remote one on a real sshd.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/desktop_shell.h"
#include "run_task.h"
#include "session/session_fixture.h"
#include "sftp/paste_images.h"
#include "sftp_rig.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/clock.h"

namespace quorvane::sftp {
namespace {

using test::mode_of;

namespace fs = std::filesystem;

// Checks pasted images on their way from pixels to a stored file. decode_png reads an encoded
// image back into a Decoded, which lets the encoder and clipboard tests compare pixels instead of
// file bytes. The LocalPastes tests use no real server, so their files land below a temporary
// home, and ImageClipboard plays the desktop's clipboard there. The naming and limit tests call
// the helpers directly; the timestamp test swaps the clock and TZ for the process and puts both
// back. The last test starts its own SftpRig and checks modes on the server's side.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    std::string rgba;
};

// libpng converts whatever is stored to 8-bit RGBA, so the pixels alone would not show how the
// file was written. Bit depth, colour type and interlacing are therefore read from the header
// bytes themselves. The checks are EXPECTs because an ASSERT cannot return from a function with a
// result.
Decoded decode_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: four bytes a
    // pixel here.
    image.format = PNG_FORMAT_RGBA;
    Decoded out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr));
    // IHDR: width, height, bit depth, colour type, compression, filter, interlace after the signature.
    auto be32 = [&](std::size_t at) {
        // Going through uint8_t first keeps a byte of 0x80 or more from being sign-extended over
        // the higher bytes where char is signed.
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    // The signature takes 8 bytes and the chunk length 4, so the type is at 12, the width at 16
    // and the height at 20.
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), out.width);
    EXPECT_EQ(be32(20), out.height);
    out.bit_depth = bytes[24];
    out.color_type = bytes[25];
    out.interlace = bytes[28];
    return out;
}

TEST(ClipboardImagePng, EncodesExactlyTheNeededBytesAndRefusesTooFew) {
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";
    auto two_by_two = clipboard_image_png(pixels, 2, 2);
    ASSERT_TRUE(two_by_two) << two_by_two.error();
    EXPECT_EQ(decode_png(*two_by_two).rgba, pixels);
    // 2 x 2 pixels need 16 bytes; the four beyond them are ignored and the PNG is the same byte
    // for byte.
    auto longer = clipboard_image_png(pixels + "XXXX", 2, 2);
    ASSERT_TRUE(longer);
    EXPECT_EQ(*longer, *two_by_two);

    struct Case {
        const char* name;
        std::string pixels;
        std::uint32_t width, height;
    };
    // Multiplied in 32 bits, the sides of the second case would wrap to a need of 4 bytes, which
    // these 16 would satisfy; the size has to be worked out without such wrapping.
    const Case refused[] = {
        {"one byte short", pixels.substr(0, 15), 2, 2},
        {"size overflows", pixels, 4'294'967'295u, 4'294'967'295u},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto r = clipboard_image_png(c.pixels, c.width, c.height);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "invalid clipboard image data");
    }
}

TEST(ClipboardImagePng, AnEmptyImageIsTheEncodersToRefuse) {
    for (auto [w, h] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
        // A side of zero needs no bytes, so the empty string is not too short and the refusal
        // comes from the encoder, with its own text after the prefix.
        auto r = clipboard_image_png("", w, h);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("png encode: ")) << r.error();
        EXPECT_GT(r.error().size(), std::string("png encode: ").size());
    }
}

TEST(ClipboardImagePng, OnePixelRoundTripsAsEightBitRgbaNotInterlaced) {
    // The length is given because the pixel holds zero bytes; as a plain C string it would end
    // after the first byte.
    auto png = clipboard_image_png(std::string("\xff\x00\x00\x80", 4), 1, 1);
    ASSERT_TRUE(png);
    auto decoded = decode_png(*png);
    EXPECT_EQ(decoded.width, 1u);
    EXPECT_EQ(decoded.height, 1u);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_EQ(decoded.color_type, 6);
    EXPECT_EQ(decoded.interlace, 0);
    EXPECT_EQ(decoded.rgba, std::string("\xff\x00\x00\x80", 4));
}

TEST(PasteNames, ExtensionsAndOwnNames) {
    // One to five ASCII letters or digits pass with their case kept: webp1 has five and stays,
    // abcdef has six and becomes png. A dot, a plus sign or a non-ASCII letter rejects the whole
    // extension instead of being cut out.
    const std::pair<const char*, const char*> extensions[] = {
        {"PNG", "PNG"},
        {"jpeg", "jpeg"},
        {"webp1", "webp1"},
        {"", "png"},
        {"svg+xml", "png"},
        {"abcdef", "png"},
        {".png", "png"},
        {"gif\xc3\xa9", "png"},
    };
    for (auto [ext, want] : extensions) EXPECT_EQ(paste_extension(ext), want) << ext;

    // Both kinds of slash separate, and trailing separators and single dots are skipped, so
    // dir/./x.png/. gives x.png. Where the last real part is .. or a bare drive, or nothing is
    // left, the fixed name is used.
    const std::pair<const char*, const char*> names[] = {
        {"/home/ann/shot.png", "shot.png"},
        {"C:\\Users\\ann\\pic.jpg", "pic.jpg"},
        {"relative", "relative"},
        {"/home/ann/pics/", "pics"},
        {"/home/ann/..", "image.png"},
        {"/", "image.png"},
        {"", "image.png"},
        {"C:", "image.png"},
        {"dir/./x.png/.", "x.png"},
    };
    for (auto [path, want] : names) EXPECT_EQ(local_file_own_name(path), want) << path;
}

TEST(PasteNames, TimestampIsLocalTimeWithMillisecondsCutOff) {
    struct FixedClock final : util::Clock {
        std::chrono::system_clock::time_point now() const override {
            // 2026-03-04 05:06:07.0899 UTC
            return std::chrono::system_clock::time_point(std::chrono::microseconds(1'772'600'767'089'900));
        }
    } fixed;
    const char* old_tz = std::getenv("TZ");
    // Copied, since setenv may invalidate what getenv returned.
    const std::string saved = old_tz ? old_tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The clock set here is a local object, so it is taken out again before that object is gone.
    // Its 89.9 ms must give 089; rounding would give 090.
    util::set_clock_for_tests(&fixed);
    const auto stamp = paste_timestamp();
    util::set_clock_for_tests(nullptr);
    // An unset TZ and an empty one differ, so a variable that was not there is removed again.
    if (old_tz) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(stamp, "20260304-050607.089");
}

TEST(DropUploadLimit, BytesOverTheLimitAreRefusedWithRoundedDownSizes) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t limit_mb;
        const char* error;  // null: allowed
    };
    // 104857600 bytes are exactly 100 MiB and pass; one more byte fails, yet both sizes print as
    // 100 since the division drops the rest. A limit of 0 counts as 1 MiB.
    const Case cases[] = {
        {104'857'600, 100, nullptr},
        {104'857'601, 100, "file too large (100 MB > 100 MB) — use the SFTP window for big transfers"},
        {209'715'200, 100, "file too large (200 MB > 100 MB) — use the SFTP window for big transfers"},
        {1'048'576, 0, nullptr},
        {1'048'577, 0, "file too large (1 MB > 1 MB) — use the SFTP window for big transfers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto r = check_drop_upload_size(c.bytes, c.limit_mb);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

// A desktop whose clipboard holds one fixed image, or none.
class ImageClipboard final : public platform::DesktopShell {
public:
    explicit ImageClipboard(std::optional<platform::ClipboardImage> image) : image_(std::move(image)) {}
    command::Result set_taskbar_badge(std::uint32_t) override { return Json(nullptr); }
    void unregister_hotkeys() override {}
    std::expected<void, std::string> register_hotkey(const platform::Hotkey&) override { return {}; }
    std::expected<std::string, std::string> read_clipboard_text() override { return ""; }
    std::expected<void, std::string> write_clipboard_text(const std::string&) override { return {}; }
    std::expected<void, std::string> notify(const std::string&, const std::string&, const std::string&) override { return {}; }
    void show_tray_icon(const platform::TrayIcon&) override {}
    void remove_tray_icon(const std::string&) override {}
    bool tray_host_present() const override { return false; }
    std::optional<platform::ClipboardImage> read_clipboard_image() override { return image_; }

private:
    std::optional<platform::ClipboardImage> image_;
};

class LocalPastes : public ::testing::Test {
protected:
    template <class A>
    command::Result call(command::TaskBody<A> body, const Json& args) {
        return test::call_command(body, fixture.app, "main", args);
    }
    // The clipboard's image as the host's desktop shell gives it; a host without one has none.
    command::Result paste_clipboard(platform::DesktopShell* shell, const Json& args) {
        platform::SftpDesktop desktop(shell);
        return test::call_command(upload_clipboard_image, static_cast<LocalDesktop&>(desktop), fixture.app, "main", args);
    }
    command::Result upload_bytes(const Json& args) {
        return call(upload_image_bytes, args);
    }
    command::Result clear() { return call(clear_paste_images, Json::object()); }

    fs::path pastes() const { return home.home() / ".quorvane" / "pastes"; }

    test::TempHome home;
    test::AppFixture fixture;
};

TEST_F(LocalPastes, BytesLandInAPrivatePasteFolderUnderTheirStampedName) {
    auto r = upload_bytes({{"serverId", nullptr}, {"b64", util::base64_encode("GIF89a")}, {"ext", "gif"}});
    ASSERT_TRUE(r) << r.error();
    const fs::path written = r->get<std::string>();
    EXPECT_EQ(written.parent_path(), pastes());
    const auto name = written.filename().string();
    // paste-YYYYmmdd-HHMMSS.mmm.gif
    ASSERT_EQ(name.size(), std::string("paste-20260101-000000.000.gif").size()) << name;
    EXPECT_TRUE(name.starts_with("paste-") && name.ends_with(".gif")) << name;
    // The prefix takes 6 places and the date 8, so the dash is at 14; after six digits of time the
    // dot is at 21.
    EXPECT_EQ(name[14], '-');
    EXPECT_EQ(name[21], '.');
    std::ifstream in(written, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "GIF89a");
    EXPECT_EQ(mode_of(home.home() / ".quorvane"), 0700u);
    EXPECT_EQ(mode_of(pastes()), 0700u);

    // No bytes at all is still valid base64 and makes an empty file, not an error.
    auto empty = upload_bytes({{"b64", ""}, {"ext", "png"}});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(fs::file_size(empty->get<std::string>()), 0u);
}

TEST_F(LocalPastes, BadBase64IsRefusedBeforeTheServerIsLookedUp) {
    // The first is six characters long, no whole number of groups of four; the second holds a
    // character outside the alphabet. The server id is wrong as well, so the message shows which
    // check ran first.
    for (const char* b64 : {"R0lGOD", "R0l!ODlh"}) {
        SCOPED_TRACE(b64);
        auto r = upload_bytes({{"serverId", "no such server"}, {"b64", b64}, {"ext", "png"}});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("bad base64: ")) << r.error();
    }
    EXPECT_FALSE(fs::exists(pastes()));
}

TEST_F(LocalPastes, ClearingDeletesFilesAndLinksToFilesOnly) {
    auto r = clear();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 0);
    EXPECT_FALSE(fs::exists(pastes()));  // a missing folder is not made

    fs::create_directories(pastes() / "sub");
    std::ofstream(pastes() / "a.png") << "a";
    std::ofstream(pastes() / "sub" / "inner.png") << "i";
    const auto outside = home.root() / "outside.png";
    std::ofstream(outside) << "o";
    fs::create_symlink(outside, pastes() / "link-to-file");
    fs::create_symlink(pastes() / "sub", pastes() / "link-to-folder");
    fs::create_symlink(home.root() / "gone", pastes() / "dangling");

    r = clear();
    ASSERT_TRUE(r) << r.error();
    // a.png and link-to-file go. The folder, the link to it and the dangling link stay, since none
    // of them leads to a regular file.
    EXPECT_EQ(*r, 2);
    EXPECT_FALSE(fs::exists(pastes() / "a.png"));
    EXPECT_FALSE(fs::is_symlink(pastes() / "link-to-file"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(pastes() / "sub" / "inner.png"));
    EXPECT_TRUE(fs::is_symlink(pastes() / "link-to-folder"));
    // is_symlink looks at the link itself; exists would follow it and be false here even with the
    // link still in place.
    EXPECT_TRUE(fs::is_symlink(pastes() / "dangling"));
    EXPECT_EQ(*clear(), 0);
}

TEST_F(LocalPastes, ALocalImageFileIsItsOwnPathUnreadAndUnchecked) {
    auto r = call(upload_local_image, {{"path", "/no/such/file.png"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "/no/such/file.png");
}

TEST_F(LocalPastes, TheClipboardsImageIsWrittenAsPngAndNoImageIsNull) {
    // Without an image nothing is looked up: not even a server that does not exist.
    auto none = paste_clipboard(nullptr, {{"serverId", "no such server"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, nullptr);
    ImageClipboard empty(std::nullopt);
    none = paste_clipboard(&empty, {{"serverId", "no such server"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, nullptr);

    ImageClipboard holding(platform::ClipboardImage{1, 1, std::string("\x10\x20\x30\x40", 4)});
    auto written = paste_clipboard(&holding, Json::object());
    ASSERT_TRUE(written) << written.error();
    const fs::path path = written->get<std::string>();
    EXPECT_TRUE(path.filename().string().starts_with("paste-"));
    EXPECT_EQ(path.extension(), ".png");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(decode_png(std::string((std::istreambuf_iterator<char>(in)), {})).rgba, std::string("\x10\x20\x30\x40", 4));

    // With an image in hand the server is looked up, and the same wrong id that passed above now
    // fails.
    auto bad = paste_clipboard(&holding, {{"serverId", "no such server"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "server not found");
}

// The server's umask would leave them readable by every user of the host: the folders are 0700
// and the images 0600 whether the folders are new or were left open by an earlier version.
TEST(RemotePastes, FoldersAndImagesArePrivateToTheUser) {
    const ::mode_t old_umask = ::umask(022);  // the usual one, which sshd passes on to its sessions
    // sshd inherits the umask when the rig starts it, so the rig must be built before the old mask
    // is put back.
    SftpRig rig;
    ::umask(old_umask);
    const fs::path home = fs::canonical(rig.sshd.login_home());
    struct Case {
        const char* name;
        bool folders_exist;
    };
    for (const auto& c : {Case{"new folders", false}, Case{"folders left open", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / ".quorvane");
        if (c.folders_exist) {
            fs::create_directories(home / ".quorvane" / "pastes");
            // Set outright, because create_directories leaves the mode to this process's umask.
            fs::permissions(home / ".quorvane", fs::perms(0755));
            fs::permissions(home / ".quorvane" / "pastes", fs::perms(0755));
        }
        auto r = rig.call(upload_image_bytes, {{"serverId", "srv"}, {"b64", util::base64_encode("\x89PNG")}, {"ext", "png"}});
        ASSERT_TRUE(r) << r.error();
        const fs::path image = r->get<std::string>();
        EXPECT_EQ(image.parent_path(), home / ".quorvane" / "pastes");
        EXPECT_EQ(mode_of(home / ".quorvane"), 0700u);
        EXPECT_EQ(mode_of(home / ".quorvane" / "pastes"), 0700u);
        EXPECT_EQ(mode_of(image), 0600u);
        EXPECT_EQ(read_file(image), "\x89PNG");
    }
}

}  // namespace
}  // namespace quorvane::sftp
