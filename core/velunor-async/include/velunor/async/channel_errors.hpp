#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>

namespace velunor::async {

// The other side of a channel is gone and nothing is left to receive.
struct ChannelClosed {
  friend bool operator==(ChannelClosed, ChannelClosed) noexcept = default;
};

enum class TryReceiveError : std::uint8_t {
  Empty,   // nothing now, the channel is open
  Closed,  // nothing now and nothing ever again
};

// The receiving side is gone; the value comes back to the sender.
template <typename T>
struct SendError {
  T value;
};

template <typename T>
struct TrySendError {
  enum class Kind : std::uint8_t { Full, Closed };
  Kind kind;
  T value;
};

std::ostream& operator<<(std::ostream& out, ChannelClosed);
std::ostream& operator<<(std::ostream& out, TryReceiveError error);

}  // namespace velunor::async
