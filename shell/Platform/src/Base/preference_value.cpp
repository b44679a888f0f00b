#include "VelunorPlatform/Base/preference_value.hpp"

namespace VelunorPlatform {

const PreferenceValue* entry(const PreferenceTable& dictionary, std::string_view key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

}  // namespace VelunorPlatform
