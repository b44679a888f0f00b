#pragma once

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Defaults/user_defaults.hpp"

namespace VelunorShellPorts {

// The core's key-value store over the user defaults. A read answers only a
// value stored with its own type: any other value counts as absent, though
// `contains` sees it. Runs on the calling thread.
class UserDefaultsStore final : public VelunorCore::KeyValueStore {
 public:
  explicit UserDefaultsStore(VelunorPlatform::UserDefaults& defaults) : defaults_(&defaults) {}

  bool contains(const std::string& key) override;
  std::optional<bool> getBool(const std::string& key) override;
  std::optional<std::int64_t> getInt(const std::string& key) override;
  std::optional<std::string> getText(const std::string& key) override;
  std::optional<std::vector<std::string>> getTexts(const std::string& key) override;
  void setBool(const std::string& key, bool value) override;
  void setInt(const std::string& key, std::int64_t value) override;
  void setText(const std::string& key, const std::string& value) override;
  void setTexts(const std::string& key, const std::vector<std::string>& value) override;
  void remove(const std::string& key) override;

 private:
  VelunorPlatform::UserDefaults* defaults_;
};

}  // namespace VelunorShellPorts
