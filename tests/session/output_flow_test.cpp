// The flow gate on an io_context driven by the test, so that "at once" means within one poll.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <limits>
#include <thread>

#include "session/output_flow.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using session::OutputFlow;

struct Gate {
    boost::asio::io_context io;
    OutputFlow flow;
    std::atomic<bool> passed = false;
    std::chrono::steady_clock::time_point started, released;

    void start() {
        started = std::chrono::steady_clock::now();
        boost::asio::co_spawn(
            io,
            [this]() -> boost::asio::awaitable<void> {
                co_await session::wait_output_credit(flow);
                released = std::chrono::steady_clock::now();
                passed = true;
            },
            boost::asio::detached);
        io.poll();
    }

    std::chrono::milliseconds waited() const { return std::chrono::duration_cast<std::chrono::milliseconds>(released - started); }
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
    gate.io.run_for(2s);
    EXPECT_TRUE(gate.passed);
}

TEST(OutputFlow, AcknowledgementsReleaseOnlyUnderTheLowMark) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    gate.flow.acknowledge(5 * 1024 * 1024 - session::CREDIT_LOW);  // exactly 1 MiB left
    gate.io.poll();
    EXPECT_FALSE(gate.passed);
    EXPECT_EQ(gate.flow.unacked.load(), session::CREDIT_LOW);
    gate.flow.acknowledge(1);
    gate.io.run_for(2s);
    EXPECT_TRUE(gate.passed);
    // The count the acknowledgements left proves they opened it: the timeout would have set it to 0.
    EXPECT_EQ(gate.flow.unacked.load(), session::CREDIT_LOW - 1);
}

TEST(OutputFlow, WithoutAcknowledgementsTheGateOpensAfterHalfASecondAndForgetsTheCount) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    // Only a hang guard: a loaded machine may wake the gate late, never early.
    gate.io.run_for(5s);
    ASSERT_TRUE(gate.passed);
    EXPECT_EQ(gate.flow.unacked.load(), 0);
    EXPECT_GE(gate.waited(), 450ms) << "opened before half a second had passed";
}

TEST(OutputFlow, EachAcknowledgementStartsANewHalfSecond) {
    Gate gate;
    gate.flow.unacked = 5 * 1024 * 1024;
    gate.start();
    // Acknowledgements of 100 KiB every 250 ms, from another thread as the page's would come; half
    // the limit apart, so a slow machine's late wake-ups do not reach it.
    std::thread page([&] {
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(250ms);
            gate.flow.acknowledge(100 * 1024);
        }
        std::this_thread::sleep_for(100ms);
        gate.flow.acknowledge(4 * 1024 * 1024);
    });
    gate.io.run_for(5s);
    page.join();
    ASSERT_TRUE(gate.passed);
    EXPECT_GE(gate.waited(), 1500ms) << "released before the last small acknowledgement";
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
