#include "screen_ports/main_bar_choices.hpp"

#include <chrono>
#include <stdexcept>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "screen_ports/screen_ports.hpp"

namespace VelunorCore::testing {

MainThreadBarChoices::MainThreadBarChoices(VelunorPlatform::MainQueue& main)
    : main_(main), values_(StoredBarChoices().read()) {}

BarLocalValues MainThreadBarChoices::read() {
  {
    std::lock_guard lock(mutex_);
    ++asked_;
  }
  told_.notify_all();
  BarLocalValues read;
  main_.dispatchSync([&] { read = values_; });
  {
    std::lock_guard lock(mutex_);
    ++answered_;
  }
  return read;
}

void MainThreadBarChoices::setEdge(BarEdge edge) {
  if (!main_.isMain()) throw std::logic_error("the bar's values are written on main");
  values_.edge = edge;
}

bool MainThreadBarChoices::waitForAReadOnMain() const {
  std::unique_lock lock(mutex_);
  return told_.wait_for(lock, std::chrono::seconds(30), [&] { return asked_ > answered_; });
}

}  // namespace VelunorCore::testing
