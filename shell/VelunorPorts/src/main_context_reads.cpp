#include "VelunorPorts/main_context_reads.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

bool MainContextReads::trusted() {
  return onMain(*queue_, [&] { return reads_->trusted(); });
}

VelunorCore::SecureVerdict MainContextReads::recheck() {
  return onMain(*queue_, [&] { return reads_->recheck(); });
}

std::optional<VelunorCore::Utf16Range> MainContextReads::selectedRange() {
  return onMain(*queue_, [&] { return reads_->selectedRange(); });
}

std::optional<std::int64_t> MainContextReads::documentLength() {
  return onMain(*queue_, [&] { return reads_->documentLength(); });
}

std::optional<std::vector<std::uint16_t>> MainContextReads::text(const VelunorCore::Utf16Range& range) {
  return onMain(*queue_, [&] { return reads_->text(range); });
}

}  // namespace VelunorPorts
