// The flow gate on an io_context and a clock driven by the test, so that "at once" means within one
// poll and half a second is exactly that.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>
#include <vector>

#include "session/output_flow.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using session::OutputFlow;

// A clock that moves only when the test moves it; the gate's waits end when it passes their limit.
class HandClock final : public session::WaitClock {
public:
    void start(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration limit, session::WaitExpiry expire) override {
        timer.expires_at(std::chrono::steady_clock::time_point::max());
        pending_.push_back({now_ + limit, std::move(expire)});
    }
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        std::vector<Pending> due;
        std::erase_if(pending_, [&](Pending& p) {
            if (p.at > now_) return false;
            due.push_back(std::move(p));
            return true;
        });
        for (const auto& p : due) p.expire();
    }
    std::chrono::steady_clock::duration now() const { return now_; }

private:
    struct Pending {
        std::chrono::steady_clock::duration at;
        session::WaitExpiry expire;
    };
    std::chrono::steady_clock::duration now_{};
    std::vector<Pending> pending_;
};

struct Gate {
    boost::asio::io_context io;
    HandClock clock;
    OutputFlow flow;
    bool passed = false;
    std::chrono::steady_clock::duration released{};

    void start() {
        boost::asio::co_spawn(
            io,
            [this]() -> boost::asio::awaitable<void> {
                co_await session::wait_output_credit(flow, clock);
                released = clock.now();
                passed = true;
            },
            boost::asio::detached);
        io.poll();
    }
    // Moves the clock on and runs what that, or an acknowledgement before it, made ready.
    void after(std::chrono::milliseconds by) {
        clock.advance(by);
        io.poll();
    }
};

TEST(OutputFlow, UnderTheHighMarkPassesAtOnce) {
    for (std::int64_t count : {std::int64_t(0), session::CREDIT_HIGH - 1}) {
        Gate gate;
        gate.flow.unacked = count;
        gate.start();
        EXPECT_TRUE(gate.passed) << count;
    }
    Gate gate;
    gate.flow.unacked = session::CREDIT_HIGH;
    gate.start();
    EXPECT_FALSE(gate.passed);
    gate.flow.acknowledge(session::CREDIT_HIGH);
    gate.after(0ms);
    EXPECT_TRUE(gate.passed);
}

TEST(OutputFlow, AcknowledgementsReleaseOnlyUnderTheLowMark) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    gate.flow.acknowledge(5 * 1024 * 1024 - session::CREDIT_LOW);  // exactly 1 MiB left
    gate.after(0ms);
    EXPECT_FALSE(gate.passed);
    EXPECT_EQ(gate.flow.unacked.load(), session::CREDIT_LOW);
    gate.flow.acknowledge(1);
    gate.after(0ms);
    EXPECT_TRUE(gate.passed);
    // The count the acknowledgements left proves they opened it: the timeout would have set it to 0.
    EXPECT_EQ(gate.flow.unacked.load(), session::CREDIT_LOW - 1);
}

TEST(OutputFlow, WithoutAcknowledgementsTheGateOpensAfterHalfASecondAndForgetsTheCount) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    gate.after(499ms);
    EXPECT_FALSE(gate.passed) << "opened before half a second had passed";
    gate.after(1ms);
    ASSERT_TRUE(gate.passed);
    EXPECT_EQ(gate.flow.unacked.load(), 0);
    EXPECT_EQ(gate.released, 500ms);
}

TEST(OutputFlow, EachAcknowledgementStartsANewHalfSecond) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    // Acknowledgements of 100 KiB every 250 ms, as the page's would come: three times the half
    // second in all, and the gate stays shut.
    for (int i = 0; i < 6; ++i) {
        gate.after(250ms);
        gate.flow.acknowledge(100 * 1024);
        gate.after(0ms);
        EXPECT_FALSE(gate.passed) << "released after acknowledgement " << i;
    }
    gate.after(499ms);
    EXPECT_FALSE(gate.passed) << "the last acknowledgement did not start a new half second";
    gate.flow.acknowledge(4 * 1024 * 1024);
    gate.after(0ms);
    ASSERT_TRUE(gate.passed);
    EXPECT_EQ(gate.released, 1999ms);
    // What is left counted shows the large acknowledgement released it: the timeout sets it to 0.
    EXPECT_EQ(gate.flow.unacked.load(), 5 * 1024 * 1024 - 6 * 100 * 1024 - 4 * 1024 * 1024)
        << "the large acknowledgement did not release it";
}

TEST(OutputFlow, AcknowledgementsNeverRaiseTheCount) {
    const std::uint64_t huge[] = {std::uint64_t(1) << 63, (std::uint64_t(1) << 63) + 5,
                                  std::numeric_limits<std::uint64_t>::max(), 2000};
    for (auto bytes : huge) {
        OutputFlow flow;
        flow.unacked = 1000;
        flow.acknowledge(bytes);
        EXPECT_EQ(flow.unacked.load(), 0) << bytes;
    }
    OutputFlow flow;
    flow.unacked = 1000;
    flow.acknowledge(1);
    EXPECT_EQ(flow.unacked.load(), 999);
}

TEST(OutputFlow, ASignalBetweenRegisteringAndWaitingIsNotLost) {
    boost::asio::io_context io;
    session::WakeSignal signal;
    bool woken = false;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
            session::WakeSignal::Waiter waiter(signal);
            signal.notify_waiters();  // lands after the check a waiter makes, before it waits
            woken = co_await waiter.wait_for(10s);
        },
        boost::asio::detached);
    io.run_for(2s);
    EXPECT_TRUE(woken);
}

}  // namespace
}  // namespace quorvane::test
