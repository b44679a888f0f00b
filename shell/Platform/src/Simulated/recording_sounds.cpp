#include "VelunorPlatform/Simulated/recording_sounds.hpp"

#include <utility>

namespace VelunorPlatform::Simulated {

// A sound played after the set is gone plays nothing.
class RecordingSounds::Sound final : public SystemSound {
 public:
  Sound(std::weak_ptr<Record> record, std::string name) : record_(std::move(record)), name_(std::move(name)) {}
  bool play() override {
    const auto record = record_.lock();
    if (!record) return false;
    std::lock_guard lock(record->mutex);
    record->played.push_back(name_);
    return true;
  }

 private:
  std::weak_ptr<Record> record_;
  std::string name_;
};

RecordingSounds::RecordingSounds(std::set<std::string, std::less<>> knownNames) {
  record_->known = std::move(knownNames);
}

std::shared_ptr<SystemSound> RecordingSounds::named(std::string_view name) {
  {
    std::lock_guard lock(record_->mutex);
    if (!record_->known.contains(name)) return nullptr;
  }
  return std::make_shared<Sound>(record_, std::string(name));
}

void RecordingSounds::setKnownNames(std::set<std::string, std::less<>> names) {
  std::lock_guard lock(record_->mutex);
  record_->known = std::move(names);
}

std::vector<std::string> RecordingSounds::played() const {
  std::lock_guard lock(record_->mutex);
  return record_->played;
}

}  // namespace VelunorPlatform::Simulated
