#include "velunor/async/channel_errors.hpp"

#include <ostream>

namespace velunor::async {

std::ostream& operator<<(std::ostream& out, ChannelClosed) { return out << "ChannelClosed"; }

std::ostream& operator<<(std::ostream& out, TryReceiveError error) {
  switch (error) {
    case TryReceiveError::Empty:
      return out << "Empty";
    case TryReceiveError::Closed:
      return out << "Closed";
  }
  return out << "TryReceiveError(" << static_cast<int>(error) << ")";
}

}  // namespace velunor::async
