#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VelunorPlatform/Sounds/system_sounds.hpp"

namespace VelunorPlatform::Simulated {

// The system sounds as a test sets them up: the names that resolve to a
// sound, and the name of every sound played, in order.
class RecordingSounds final : public SystemSounds {
 public:
  explicit RecordingSounds(std::set<std::string, std::less<>> knownNames = {});

  std::shared_ptr<SystemSound> named(std::string_view name) override;

  void setKnownNames(std::set<std::string, std::less<>> names);
  std::vector<std::string> played() const;

 private:
  class Sound;
  struct Record {
    std::mutex mutex;
    std::set<std::string, std::less<>> known;
    std::vector<std::string> played;
  };
  // Shared with the sounds handed out, which may outlive this object.
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace VelunorPlatform::Simulated
