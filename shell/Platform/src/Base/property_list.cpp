#include "VelunorPlatform/Base/property_list.hpp"

namespace VelunorPlatform {

const PropertyList* entry(const PropertyListDictionary& dictionary, std::string_view key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

}  // namespace VelunorPlatform
