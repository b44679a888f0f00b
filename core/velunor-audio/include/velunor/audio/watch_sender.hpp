#pragma once

namespace velunor::audio {

// Port: the sending end of a watch value that screens and tasks read (the
// runtime's watch channel implements it; tests record what it is told).
template <class T>
class WatchSender {
 public:
  virtual ~WatchSender() = default;
  // Replaces the value and wakes every receiver, even if it is unchanged.
  virtual void send(T value) = 0;
  // Replaces the value without waking anyone: receivers see it at their next read.
  virtual void send_quietly(T value) = 0;
};

}  // namespace velunor::audio
