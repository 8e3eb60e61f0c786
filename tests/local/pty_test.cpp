// The pseudo-terminal library against real terminals and real programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "local/pty.h"
#include "procs/procs.h"
#include "support/temp_home.h"

namespace quorvane::local {
namespace {

using namespace std::chrono_literals;

// Signals `stop` when the test has not finished in time, so a broken read cannot hang the suite.
class HangGuard {
public:
    // The thread sleeps on the condition variable until done_ is set or the limit runs out, and it
    // signals stop only in the second case. It keeps a reference to stop, so the WakeUp has to be
    // declared before the guard and outlive it.
    explicit HangGuard(const WakeUp& stop, std::chrono::seconds limit = 20s)
        : thread_([this, &stop, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) stop.signal();
          }) {}
    // Setting done_ under the mutex keeps the change from slipping between the thread's check and
    // its sleep, where the notification would be lost. The join lets the thread finish before the
    // mutex and the condition variable go away.
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    // Declared last because members are built in order: the thread starts running at once and uses
    // the three members above.
    std::thread thread_;
};

// PATH has to stay the first entry, since the search test below replaces env[0].
std::vector<std::string> base_env(const std::string& home = "/tmp") {
    return {"PATH=/usr/bin:/bin", "HOME=" + home, "LC_ALL=C"};
}

// Members are destroyed in reverse order, so the child is dropped before the master end closes.
struct Started {
    UniqueFd master;
    Child child;
};

// The first element of argv is the program and the rest are its arguments, so argv must not be
// empty.
Started start(const std::vector<std::string>& argv, std::vector<std::string> env = base_env(),
              std::optional<std::string> cwd = std::nullopt, WindowSize size = {}) {
    auto pty = open_pty(size);
    EXPECT_TRUE(pty) << pty.error();
    Command command{argv[0], {argv.begin() + 1, argv.end()}, std::move(env), std::move(cwd)};
    // The slave end moves into spawn. If this process held on to a copy, the master would not
    // reach the end of the stream when the program exits.
    auto child = spawn(std::move(pty->slave), command);
    EXPECT_TRUE(child) << child.error();
    return {std::move(pty->master), std::move(*child)};
}

// Collects output until read_some gives 0 bytes. That happens at the end of the stream but also
// when the guard signals stop, so the check after the loop tells the two apart.
std::string read_to_end(int master) {
    WakeUp stop;
    HangGuard guard(stop);
    std::string out;
    char buffer[65536];
    while (true) {
        auto n = read_some(master, buffer, stop);
        EXPECT_TRUE(n) << n.error();
        if (!n || *n == 0) break;
        out.append(buffer, *n);
    }
    EXPECT_FALSE(stop.signalled()) << "no end of stream; got: " << out;
    return out;
}

// Reads everything before waiting for the child. Waiting first would deadlock with a program that
// prints more than the terminal can buffer. The status is the raw wait status, and it is stored
// only when the wait succeeded.
std::string run(const std::string& script, std::vector<std::string> env = base_env(),
                std::optional<std::string> cwd = std::nullopt, int* status = nullptr) {
    auto s = start({"/bin/sh", "-c", script}, std::move(env), std::move(cwd));
    std::string out = read_to_end(s.master.get());
    auto st = s.child.wait();
    if (status && st) *status = *st;
    return out;
}

TEST(Pty, OutputArrivesUntilEndOfStreamAndTheExitStatusIsKept) {
    // Stays -1 if the wait fails, and WIFEXITED is false for -1, so a failed wait cannot pass as
    // an exit.
    int status = -1;
    // The terminal turns each newline of the output into a carriage return and a newline.
    EXPECT_EQ(run("echo hello; exit 3", base_env(), std::nullopt, &status), "hello\r\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(Pty, OutputWrittenJustBeforeExitIsNotLost) {
    // One MiB of zero bytes holds no newline, so the terminal adds nothing and the size must match
    // exactly. With a 65536 byte buffer it takes at least 16 reads, some of which can come after
    // the program has gone.
    std::string out = run("head -c 1048576 /dev/zero");
    EXPECT_EQ(out.size(), 1048576u);
}

TEST(Pty, ChildLeadsItsOwnSessionWithTheTerminalAsControllingTerminal) {
    // Opening /dev/tty works only with a controlling terminal, and the && chain stops at the first
    // failure. The sleep keeps the shell alive while its /proc entry is read.
    auto s = start({"/bin/sh", "-c", "echo via-tty > /dev/tty && tty && sleep 30"});
    WakeUp stop;
    HangGuard guard(stop);
    std::string out;
    char buffer[4096];
    // A read may end in the middle of a line, so the loop goes on until the terminal's name and
    // its newline are in. On empty output the first test is already true, and back() is not
    // called.
    while (out.find("/dev/pts/") == std::string::npos || out.back() != '\n') {
        auto n = read_some(s.master.get(), buffer, stop);
        ASSERT_TRUE(n && *n > 0) << out;
        out.append(buffer, *n);
    }
    EXPECT_NE(out.find("via-tty\r\n/dev/pts/"), std::string::npos) << out;
    std::ifstream stat("/proc/" + std::to_string(s.child.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto info = procs::parse_stat(text);
    ASSERT_TRUE(info);
    // A session leader's session id and process group id both equal its own pid.
    EXPECT_EQ(info->session, s.child.pid());
    EXPECT_EQ(info->pgrp, s.child.pid());
}

TEST(Pty, OnlyTheTerminalIsInherited) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // deliberately without close-on-exec
    // dup2 leaves the copy without close-on-exec too, so descriptor 200 would reach the shell
    // unless spawn keeps it out.
    ASSERT_EQ(::dup2(fds[1], 200), 200);
    std::string out = run("for fd in 0 1 2 200; do [ -e /proc/self/fd/$fd ] && echo open $fd || echo closed $fd; done");
    ::close(200);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(out, "open 0\r\nopen 1\r\nopen 2\r\nclosed 200\r\n");
}

// Ignored signals and the signal mask survive an exec, so a program would inherit them from this
// process. Without a reset, SIGINT (2) would show as a final 2 in SigIgn, and SIGUSR1 (10) as a
// final 200 in SigBlk.
TEST(Pty, SignalDispositionsAndMaskAreReset) {
    struct sigaction ignore {
    }, old_int{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &old_int);
    sigset_t block, old_mask;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

    // grep prints its own status, which it inherits from the shell that spawn started. The old
    // mask and handler are put back before the result is checked, so later tests start from the
    // original state.
    std::string out = run("grep -E '^Sig(Blk|Ign)' /proc/self/status");

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGINT, &old_int, nullptr);
    EXPECT_EQ(out, "SigBlk:\t0000000000000000\r\nSigIgn:\t0000000000000000\r\n");
}

TEST(Pty, ProgramsThatCannotStartFailAtOnceAndLeaveNoChild) {
    test::TempDir dir;
    auto tool = dir.path() / "not-executable";
    // Written without an execute bit, which makes the start fail with error 13 and not with error
    // 2.
    std::ofstream(tool) << "#!/bin/sh\necho hi\n";
    struct Case {
        std::string program;
        std::string error;
    };
    const Case cases[] = {
        {"/nonexistent", "spawn '/nonexistent' failed: No such file or directory (os error 2)"},
        {"no-such-program-here", "spawn 'no-such-program-here' failed: No such file or directory (os error 2)"},
        {"", "spawn '' failed: No such file or directory (os error 2)"},
        {tool.string(), "spawn '" + tool.string() + "' failed: Permission denied (os error 13)"},
        {"/tmp", "spawn '/tmp' failed: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto pty = open_pty({});
        ASSERT_TRUE(pty);
        auto child = spawn(std::move(pty->slave), Command{c.program, {}, base_env(), std::nullopt});
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error(), c.error);
        // With WNOHANG a running child would give 0 and a dead one its pid. Only -1 with ECHILD
        // shows that no child is left, and this also needs earlier tests to have reaped theirs.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

// The tool's folder is only on the PATH given to the child, so the program starts only if the
// search uses that PATH. The folder before it does not exist and has to be passed over.
TEST(Pty, BareNamesAreSearchedOnTheNewEnvironmentsPath) {
    test::TempDir dir;
    auto tool = dir.path() / "quorvane-test-tool";
    std::ofstream(tool) << "#!/bin/sh\necho tool ran\n";
    ::chmod(tool.c_str(), 0755);
    auto env = base_env();
    env[0] = "PATH=/nonexistent:" + dir.path().string() + ":/usr/bin:/bin";
    auto s = start({"quorvane-test-tool"}, env);
    EXPECT_EQ(read_to_end(s.master.get()), "tool ran\r\n");

    EXPECT_EQ(resolve_program("sh", "/nonexistent:/bin"), "/bin/sh");
    // A name with a slash is returned as it is, without a search.
    EXPECT_EQ(resolve_program("./x", "/bin"), "./x");
    EXPECT_EQ(resolve_program("quorvane-test-tool", "/bin"), std::unexpected(ENOENT));
}

// A folder that cannot be entered gives way to HOME, an existing one is used, and with no folder
// given the program starts in the test's own current folder.
TEST(Pty, WorkingFolderFallsBackToHome) {
    test::TempDir dir;
    std::string home = dir.path().string();
    EXPECT_EQ(run("pwd", base_env(home), "/nonexistent"), home + "\r\n");
    EXPECT_EQ(run("pwd", base_env(home), "/usr"), "/usr\r\n");
    EXPECT_EQ(run("pwd", base_env(home), std::nullopt), std::filesystem::current_path().string() + "\r\n");
}

TEST(Pty, ResizeReachesTheProgram) {
    // The read between the two stty calls holds the shell, so the resize falls after the first
    // size is printed and before the second.
    auto s = start({"/bin/sh", "-c", "stty size; read x; stty size"}, base_env(), std::nullopt, {24, 80});
    WakeUp stop;
    HangGuard guard(stop);
    std::string out;
    char buffer[4096];
    while (out.find("24 80\r\n") == std::string::npos) {
        auto n = read_some(s.master.get(), buffer, stop);
        ASSERT_TRUE(n && *n > 0) << out;
        out.append(buffer, *n);
    }
    ASSERT_TRUE(resize(s.master.get(), {40, 120}));
    // Sent only after the resize, since this newline ends the shell's read and lets the second
    // stty run.
    ASSERT_TRUE(write_all(s.master.get(), std::string_view("\n"), stop));
    out += read_to_end(s.master.get());
    EXPECT_NE(out.find("40 120\r\n"), std::string::npos) << out;
}

// The waker signals once, and that signal has to end both calls. The read answers with 0 bytes and
// no error, while the write fails with "stopped" because not all of its data went out.
TEST(Pty, WakeUpEndsABlockedReadAndABlockedWrite) {
    auto s = start({"/bin/sleep", "30"});
    WakeUp stop;
    std::thread waker([&] {
        std::this_thread::sleep_for(100ms);
        stop.signal();
    });
    char buffer[16];
    auto n = read_some(s.master.get(), buffer, stop);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
    // sleep never reads its input, so the terminal's input buffer fills and the write must wait. Raw:
    // a terminal in line mode drops what comes past a full buffer while it waits for a newline, and
    // the write then ends whenever the kernel drains its queue as fast as it is written.
    termios mode{};
    ASSERT_EQ(::tcgetattr(s.master.get(), &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(s.master.get(), TCSANOW, &mode), 0);
    // 1 << 20 is 1048576 bytes, far more than the terminal's input buffer holds.
    std::string flood(1 << 20, 'x');
    auto w = write_all(s.master.get(), flood, stop);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "stopped");
    waker.join();
}

TEST(Pty, DroppingAChildThatStillRunsKillsAndReapsIt) {
    pid_t pid;
    {
        auto s = start({"/bin/sleep", "30"});
        pid = s.child.pid();
        // Signal 0 sends nothing and only checks that the process exists.
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    // A killed child that was not reaped would still exist as a zombie, and kill would return 0.
    // ESRCH therefore shows that leaving the block both killed and reaped it.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace quorvane::local
