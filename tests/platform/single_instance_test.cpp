// The single-instance hand-over on its real socket: later launches reach the running instance in
// the order they connected, and connections that never send hold nobody up for long.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/single_instance.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// A running instance serving hand-overs on two worker threads, as the application's runtime does.
class RunningInstance {
public:
    RunningInstance() {
        auto claim = platform::claim_single_instance(std::vector<std::string>{"quorvane"});
        if (!claim || !*claim) {
            ADD_FAILURE() << "the first claim did not make this the running instance";
            return;
        }
        primary_.emplace(std::move(**claim));
        primary_->listen(io_, [this](const std::vector<std::string>& args, const std::string&) {
            std::lock_guard lock(mutex_);
            launches_.push_back(args.back());
            changed_.notify_all();
        });
        for (auto& t : threads_) t = std::thread([this] { io_.run(); });
    }
    ~RunningInstance() {
        work_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    // The last argument of each hand-over, once `n` have arrived (within a hang guard).
    std::vector<std::string> launches(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return launches_.size() >= n; });
        return launches_;
    }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::optional<platform::PrimaryInstance> primary_;
    std::thread threads_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> launches_;
};

// A raw client of the hand-over socket.
class RawLaunch {
public:
    explicit RawLaunch(const std::filesystem::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawLaunch() { ::close(fd_); }

    bool connected() const { return connected_; }

    void hand_over(const std::string& last_arg) {
        const std::string text = Json{{"args", {"quorvane", last_arg}}, {"cwd", "/"}}.dump();
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
        ::shutdown(fd_, SHUT_WR);
    }

    // Polls until the instance has read all that was sent; the guard keeps a stuck one from hanging.
    bool read_by_instance() const {
        int queued = 1;
        for (int i = 0; i < 500 && ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0; ++i) std::this_thread::sleep_for(10ms);
        return queued == 0;
    }

    std::string answer() {
        char reply[8] = {};
        const ssize_t n = ::recv(fd_, reply, sizeof reply, 0);
        return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_;
    bool connected_ = false;
};

std::vector<std::string> second_launch(const std::string& last_arg) { return {"quorvane", "--cwd", last_arg}; }

// A running instance with two raw connections opened to it, in this order.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(earlier_.connected() && later_.connected()); }

    TempHome home_;
    RunningInstance running_;
    RawLaunch earlier_{home_.runtime_dir() / "quorvane" / "instance.sock"};
    RawLaunch later_{home_.runtime_dir() / "quorvane" / "instance.sock"};
};

TEST_F(SingleInstance, ALaunchBehindConnectionsThatNeverSendStillHandsOver) {
    // The two connections stay silent throughout.
    auto launched = platform::claim_single_instance(second_launch("/srv"));
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_FALSE(*launched) << "the second launch should have handed over";
    EXPECT_EQ(running_.launches(1), std::vector<std::string>{"/srv"});

    // And again, with the idle ones given up by now.
    auto again = platform::claim_single_instance(second_launch("/opt"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(running_.launches(2), (std::vector<std::string>{"/srv", "/opt"}));
}

TEST_F(SingleInstance, HandOversArriveInTheOrderTheirLaunchesConnected) {
    // The later launch's message is all read before the earlier one sends anything.
    later_.hand_over("second");
    ASSERT_TRUE(later_.read_by_instance());
    earlier_.hand_over("first");

    EXPECT_EQ(earlier_.answer(), "ok\n");
    EXPECT_EQ(later_.answer(), "ok\n");
    EXPECT_EQ(running_.launches(2), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace quorvane::test
