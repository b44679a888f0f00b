// Which screen the session's events reach: a bar takes the slot from any
// earlier screen, a phone keyboard only an empty slot.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"

namespace velunor::ffi::screens::slot_tests {
namespace {

SessionScreenLink bar_link() {
  auto [pump, pumped] = async::mpsc::unbounded_channel<features::bar::host::Pumped>();
  return {SessionScreenLink::Bar{features::bar::host::BarLink(std::move(pump), nullptr)}};
}

// The link's receiving side is gone, as once the keyboard's pump has ended.
SessionScreenLink keyboard_link() {
  auto [pump, pumped] = async::mpsc::unbounded_channel<features::keyboard::host::Pumped>();
  return {SessionScreenLink::Keyboard{features::keyboard::host::KeyboardLink(std::move(pump))}};
}

bool holds_keyboard(const BarSlot& slot) {
  const auto link = slot.link();
  return link && std::holds_alternative<SessionScreenLink::Keyboard>(link->value);
}

TEST(BarSlot, AKeyboardTakesOnlyAnEmptySlotWhileABarTakesAnyAndReplacesAKeyboard) {
  BarSlot slot;
  EXPECT_TRUE(slot.install_if_empty(keyboard_link()));
  EXPECT_TRUE(holds_keyboard(slot));
  EXPECT_FALSE(slot.install_if_empty(keyboard_link())) << "a second keyboard";
  slot.install(bar_link());
  EXPECT_FALSE(holds_keyboard(slot)) << "a bar replaces the keyboard";
  EXPECT_FALSE(slot.install_if_empty(keyboard_link())) << "a keyboard after a bar";
  EXPECT_FALSE(holds_keyboard(slot));
}

boost::asio::awaitable<void> drain_into(SessionScreenLink link, std::shared_ptr<std::promise<void>> done) {
  co_await link.drained();
  done->set_value();
}

TEST(BarSlot, DrainingAKeyboardWhosePumpHasEndedCompletesAtOnce) {
  auto runtime = async::CoreRuntime::with_workers(1, "velunor-core").value();
  auto done = std::make_shared<std::promise<void>>();
  auto drained = done->get_future();
  (void)runtime->handle().spawn(drain_into(keyboard_link(), done));
  drained.wait();
  runtime->shutdown_and_join();
}

}  // namespace
}  // namespace velunor::ffi::screens::slot_tests
