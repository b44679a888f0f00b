#pragma once

#include <utility>

#include "velunor/async/watch.hpp"
#include "velunor/audio/watch_sender.hpp"

namespace velunor::audio {

// A runtime watch behind the pipeline's sending port. The runtime's watch has
// no quiet send, so a quiet value wakes receivers too; they read the value
// either way.
template <typename T>
class WatchChannel final : public WatchSender<T> {
 public:
  explicit WatchChannel(async::watch::Sender<T> sender) : sender_(std::move(sender)) {}
  void send(T value) override { sender_.send(std::move(value)); }
  void send_quietly(T value) override { sender_.send(std::move(value)); }

 private:
  async::watch::Sender<T> sender_;
};

}  // namespace velunor::audio
