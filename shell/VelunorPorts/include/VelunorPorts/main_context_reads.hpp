#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The context capture's reads of one admitted field, which read the
// accessibility tree and so belong to the main thread, made callable from
// the core's threads.
class MainContextReads final : public VelunorCore::ContextReads {
 public:
  MainContextReads(std::shared_ptr<VelunorCore::ContextReads> reads, VelunorPlatform::MainQueue& queue)
      : reads_(std::move(reads)), queue_(&queue) {}

  bool trusted() override;
  VelunorCore::SecureVerdict recheck() override;
  std::optional<VelunorCore::Utf16Range> selectedRange() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const VelunorCore::Utf16Range& range) override;

 private:
  std::shared_ptr<VelunorCore::ContextReads> reads_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
