#include "VelunorPresentation/microphone_level_store.hpp"

#include "level_relay.hpp"

namespace VelunorPresentation {

std::shared_ptr<MicrophoneLevelStore> MicrophoneLevelStore::make(VelunorPlatform::MainQueue& main) {
  auto store = std::make_shared<MicrophoneLevelStore>(Private{});
  store->relay_ = std::make_shared<LevelRelay>(main, [weak = store->weak_from_this()](float value) {
    if (const auto kept = weak.lock()) kept->level_.set(value);
  });
  return store;
}

std::shared_ptr<VelunorCore::LevelObserver> MicrophoneLevelStore::observer() const { return relay_; }

}  // namespace VelunorPresentation
