// The one-off remote jobs on a saved server, against a real sshd whose internal-sftp works on this
// machine's disk: the bridge install and the remote paste folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "sftp/bridge_install.h"
#include "sftp/paste_images.h"
#include "sftp_rig.h"
#include "support/files.h"
#include "util/base64.h"

namespace quorvane::sftp {
namespace {

using test::mode_of;
using test::write_file;

namespace fs = std::filesystem;

// Runs the bridge install and the paste commands on a saved server and then inspects that server's
// home folder on disk. The RemoteTools helpers wrap SftpRig::call with the server id srv, except
// install, which takes any id. Each test gets a new rig; within a test, calls build on each other,
// which is how repeated installs and clears are checked. This constant is the exact text an
// install appends to a start-up file, its leading line feed and marker line included.
const std::string block = "\n# quorvane remote bridge\nexport PATH=\"$HOME/.quorvane:$PATH\"\n";

class RemoteTools : public ::testing::Test {
protected:
    command::Result install(const std::string& server, const std::string& script) {
        return rig.call(install_remote_bridge, {{"serverId", server}, {"script", script}});
    }
    command::Result clear() {
        return rig.call(clear_paste_images, {{"serverId", "srv"}});
    }
    command::Result upload_local(const fs::path& path) {
        return rig.call(upload_local_image, {{"serverId", "srv"}, {"path", path.string()}});
    }

    SftpRig rig;
    // Built from the rig, so it must stay below it. Links are resolved because returned paths are
    // compared with it by their text.
    const fs::path home = fs::canonical(rig.sshd.login_home());
};

TEST_F(RemoteTools, TheBridgeGoesInOnceAndOnlyIntoStartupFilesThatExist) {
    const std::string bashrc = "alias ll='ls -l'";  // no line feed at its end
    write_file(home / ".bashrc", bashrc);
    auto first = install("srv", "#!/bin/sh\necho one\n");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["path"], (home / ".quorvane" / "quorvane").string());
    EXPECT_EQ((*first)["startupFiles"], (Json{{".bashrc", "added"}, {".zshrc", "missing"}}));
    auto again = install("srv", "#!/bin/sh\necho two\n");
    ASSERT_TRUE(again) << again.error();
    // The second install finds the marker of the first: the file is reported as present and not
    // appended to again, while the program is replaced.
    EXPECT_EQ((*again)["startupFiles"], (Json{{".bashrc", "present"}, {".zshrc", "missing"}}));

    // The line feed that starts the block keeps the marker from being glued to a last line that
    // has none.
    EXPECT_EQ(read_file(home / ".bashrc"), bashrc + block);
    EXPECT_FALSE(fs::exists(home / ".zshrc"));
    EXPECT_EQ(read_file(home / ".quorvane" / "quorvane"), "#!/bin/sh\necho two\n");
    EXPECT_EQ(mode_of(home / ".quorvane"), 0700u);
    EXPECT_EQ(mode_of(home / ".quorvane" / "quorvane"), 0755u);

    // An empty script is not an error; the longer program before it is cut to nothing.
    auto empty = install("srv", "");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(fs::file_size(home / ".quorvane" / "quorvane"), 0u);
}

TEST_F(RemoteTools, AMarkerAnywhereInTheSearchedStartLeavesAFileAlone) {
    // Not UTF-8, and the marker inside a longer, commented-out line.
    const std::string zshrc = "\xff\xfe bytes\n#   # quorvane remote bridge (old copy)\n";
    write_file(home / ".zshrc", zshrc);
    // The marker only after the searched 512 KiB does not count.
    const std::string bashrc = std::string(524'288, '#') + "\n# quorvane remote bridge\n";
    write_file(home / ".bashrc", bashrc);
    auto done = install("srv", "x");
    ASSERT_TRUE(done) << done.error();
    // 512 KiB are 524288 bytes: the fill takes offsets 0 to 524287 and the marker line starts at
    // 524289, past the searched part. In .zshrc the marker sits inside another line, which is
    // enough.
    EXPECT_EQ((*done)["startupFiles"], (Json{{".bashrc", "added"}, {".zshrc", "present"}}));
    EXPECT_EQ(read_file(home / ".zshrc"), zshrc);
    EXPECT_EQ(read_file(home / ".bashrc"), bashrc + block);
}

TEST_F(RemoteTools, TheInstallSaysWhichStartupFilesTookTheBlock) {
    // None at all: the program is there, but no shell finds it by name.
    auto bare = install("srv", "x");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ((*bare)["startupFiles"], (Json{{".bashrc", "missing"}, {".zshrc", "missing"}}));
    EXPECT_FALSE(fs::exists(home / ".bashrc"));
    EXPECT_FALSE(fs::exists(home / ".zshrc"));

    // A start-up name that opens for reading but takes no append (a folder, even for root).
    fs::create_directory(home / ".zshrc");
    auto refused = install("srv", "x");
    ASSERT_TRUE(refused) << refused.error();
    // A start-up file that cannot be appended to is reported on its own; the install as a whole
    // still succeeds.
    EXPECT_EQ((*refused)["startupFiles"], (Json{{".bashrc", "missing"}, {".zshrc", "failed"}}));
    EXPECT_TRUE(fs::is_directory(home / ".zshrc"));
}

TEST_F(RemoteTools, AnUnknownServerFailsBeforeAnyConnection) {
    for (const char* id : {"", "nope"}) {
        SCOPED_TRACE(id);
        auto r = install(id, "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "server not found");
    }
    EXPECT_FALSE(fs::exists(home / ".quorvane"));
}

TEST_F(RemoteTools, PastedBytesKeepTheirExtensionAndClearingRemovesWhatIsNoFolder) {
    auto r = rig.call(upload_image_bytes, {{"serverId", "srv"}, {"b64", util::base64_encode("\x89PNG")}, {"ext", "PNG"}});
    ASSERT_TRUE(r) << r.error();
    const fs::path path = r->get<std::string>();
    EXPECT_EQ(path.parent_path(), home / ".quorvane" / "pastes");
    const auto name = path.filename().string();
    // paste-NNNNNNNN-NNNNNN.NNN.PNG
    const std::string shape = "paste-########-######.###.PNG";
    ASSERT_EQ(name.size(), shape.size()) << name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The cast matters: isdigit is undefined for a negative char.
        if (shape[i] == '#') EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[i]))) << name;
        else EXPECT_EQ(name[i], shape[i]) << name;
    }
    EXPECT_EQ(read_file(path), "\x89PNG");

    const auto pastes = path.parent_path();
    fs::create_directories(pastes / "kept-folder");
    // The target does not exist, yet the remote clear removes the link, since a link is not a
    // folder; the local clear leaves a dangling link alone.
    fs::create_symlink("/no/such/target", pastes / "a-link");
    // The backslash is an ordinary character in a file name here, but the clear passes over such a
    // name and does not count it.
    write_file(pastes / "a\\b.png", "not one plain name");
    auto cleared = clear();
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(*cleared, 2);  // the paste and the link
    EXPECT_TRUE(fs::is_directory(pastes / "kept-folder"));
    EXPECT_TRUE(fs::exists(pastes / "a\\b.png"));
    cleared = clear();
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(*cleared, 0);
}

TEST_F(RemoteTools, ALocalImageOverTheLimitIsRefusedAndOneAtTheLimitGoesUp) {
    // Read, changed and written back, so the saved server srv stays in the store.
    auto config = config::read_store();
    ASSERT_TRUE(config);
    config->settings.dropUploadMaxMb = 0;  // counts as 1 MiB
    ASSERT_TRUE(config::write_store(*config));
    test::TempDir local;
    // One byte over 1 MiB; both sizes round down to 1 MB in the message.
    write_file(local.path() / "big.bin", std::string(1'048'577, 'b'));
    write_file(local.path() / "fits.bin", std::string(1'048'576, 'f'));

    auto refused = upload_local(local.path() / "big.bin");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "file too large (1 MB > 1 MB) — use the SFTP window for big transfers");
    auto missing = upload_local(local.path() / "missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "read file: No such file or directory (os error 2)");

    auto sent = upload_local(local.path() / "fits.bin");
    ASSERT_TRUE(sent) << sent.error();
    const fs::path remote = sent->get<std::string>();
    EXPECT_EQ(remote.parent_path(), home / ".quorvane" / "pastes");
    // A local file keeps its whole name at the end, where pasted bytes keep only their extension.
    EXPECT_TRUE(remote.filename().string().ends_with("-fits.bin")) << remote;
    EXPECT_EQ(fs::file_size(remote), 1'048'576u);
}

}  // namespace
}  // namespace quorvane::sftp
