#include "kde/Shortcuts/kglobalaccel_service.hpp"

namespace VelunorAgent::Linux::KGlobalAccelService {

namespace {

// The toolkit's key codes and modifier bits the service stores shortcuts in.
constexpr int keyF1 = 0x01000030;
constexpr int keySpace = 0x20;
constexpr int shiftBit = 0x02000000;
constexpr int controlBit = 0x04000000;
constexpr int altBit = 0x08000000;

}  // namespace

std::optional<int> shortcutCode(HoldToTalkKey key, KeyModifiers extra) noexcept {
  int base = 0;
  if (key.isFunctionKey()) {
    base = keyF1 + (key.value() - HoldToTalkKey::f1);
  } else if (key.spaceModifier()) {
    base = keySpace;
  } else {
    return std::nullopt;
  }
  const auto held = extra | key.spaceModifier().value_or(KeyModifiers{});
  if (held.contains(KeyModifiers::control)) base |= controlBit;
  if (held.contains(KeyModifiers::shift)) base |= shiftBit;
  if (held.contains(KeyModifiers::option)) base |= altBit;
  return base;
}

}  // namespace VelunorAgent::Linux::KGlobalAccelService
