// The main-thread hop: inline on the main thread, blocking elsewhere, a
// failure carried back to the caller, and a hop in flight while the main
// thread lets go of the core.

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPorts/on_main.hpp"
#include "core/core_fixture.hpp"
#include "held_ports.hpp"

namespace VelunorPorts::on_main_test {

using VelunorPlatform::MainQueue;

// The test thread becomes the main thread by running the queue; a second
// thread stands for a core thread.
struct OnMain : ::testing::Test {
  MainQueue queue;
  std::jthread main{[this] { queue.run(); }};

  ~OnMain() override { queue.stop(); }
};

TEST_F(OnMain, OnTheMainThreadTheBodyRunsInlineAndANestedHopDoesNotDeadlock) {
  std::promise<std::vector<std::string>> seen;
  queue.post([&] {
    std::vector<std::string> order;
    const int outer = onMain(queue, [&] {
      order.emplace_back("outer");
      // A port called back during a synchronous call made on the main
      // thread hops again: still inline.
      return onMain(queue, [&] {
        order.emplace_back("inner");
        return 7;
      });
    });
    order.emplace_back(std::to_string(outer));
    seen.set_value(order);
  });
  EXPECT_EQ(seen.get_future().get(), (std::vector<std::string>{"outer", "inner", "7"}));
}

TEST_F(OnMain, FromAnotherThreadTheBodyWaitsForTheBusyMainThreadAndRunsThere) {
  std::latch busy{1};
  std::latch release{1};
  std::vector<std::string> order;  // written on the main thread only
  queue.post([&] {
    busy.count_down();
    release.wait();
    order.emplace_back("busy work done");
  });
  busy.wait();
  std::thread::id ranOn;
  std::jthread core{[&] {
    const std::string answer = onMain(queue, [&] {
      ranOn = std::this_thread::get_id();
      order.emplace_back("port body");
      return std::string("answer");
    });
    EXPECT_EQ(answer, "answer");
  }};
  release.count_down();
  core.join();
  EXPECT_EQ(ranOn, main.get_id());
  EXPECT_EQ(order, (std::vector<std::string>{"busy work done", "port body"}));
}

TEST_F(OnMain, AFailureOfTheBodyReachesTheCallerOnEitherPath) {
  std::jthread core{[&] {
    EXPECT_THROW(onMain(queue, [] { throw std::runtime_error("port failed"); }), std::runtime_error);
    EXPECT_THROW(onMain(queue, []() -> int { throw std::runtime_error("port failed"); }), std::runtime_error);
  }};
  core.join();
  std::promise<bool> threw;
  queue.post([&] {
    try {
      onMain(queue, [] { throw std::runtime_error("inline"); });
      threw.set_value(false);
    } catch (const std::runtime_error&) {
      threw.set_value(true);
    }
  });
  EXPECT_TRUE(threw.get_future().get());
}

// A core whose thread is inside a hop to main when the main thread lets go
// of it: letting go waits for the core's threads, so the main thread serves
// its queue meanwhile, or neither would ever end.
struct CoreLetGoOnMain : VelunorCore::testing::CoreFixture {
  MainQueue queue;
};

TEST_F(CoreLetGoOnMain, AHopInFlightIsServedWhileTheMainThreadWaitsForTheCoresThreads) {
  queue.poll();  // this thread is the main thread
  std::promise<void> hopping;
  auto hoppingSeen = hopping.get_future();
  bool hopRan = false;
  identity->holdAnswers();
  identity->onStateRequest([this, &hopping, &hopRan] {
    hopping.set_value();
    onMain(queue, [&hopRan] { hopRan = true; });
  });
  auto core = built(config(kOrigin));
  ASSERT_TRUE(core);
  core->start();
  hoppingSeen.get();
  queue.serveWhile([core = std::move(core)]() mutable { core.reset(); });
  EXPECT_TRUE(hopRan);
  EXPECT_EQ(VelunorCore::testing::held<VelunorCore::IdentityProvider>(), 0U);
}

TEST(OnMainDeath, MainThreadWorkOffTheMainThreadStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MainQueue queue;
  EXPECT_DEATH(assertMain(queue), "off the main thread");
}

}  // namespace VelunorPorts::on_main_test
