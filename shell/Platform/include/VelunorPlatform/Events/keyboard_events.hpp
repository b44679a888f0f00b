#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Base/preference_value.hpp"

namespace VelunorPlatform {

// Event types as the event services number them.
enum class EventType : std::uint32_t {
  leftMouseDown = 1,
  rightMouseDown = 3,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  otherMouseDown = 25,
  tapDisabledByTimeout = 0xFFFFFFFEu,
  tapDisabledByUserInput = 0xFFFFFFFFu,
};

// The 64-bit event flags: generic modifiers and the device (left/right) bits.
using EventFlags = std::uint64_t;
namespace EventFlag {
inline constexpr EventFlags capsLock = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
inline constexpr EventFlags function = 0x800000;
inline constexpr EventFlags leftControl = 0x0001;
inline constexpr EventFlags leftShift = 0x0002;
inline constexpr EventFlags rightShift = 0x0004;
inline constexpr EventFlags leftCommand = 0x0008;
inline constexpr EventFlags rightCommand = 0x0010;
inline constexpr EventFlags leftOption = 0x0020;
inline constexpr EventFlags rightOption = 0x0040;
inline constexpr EventFlags rightControl = 0x2000;
}  // namespace EventFlag

// The integer fields of an event.
enum class EventField : std::uint32_t { autorepeat = 8, keyCode = 9, sourceProcessId = 41 };

// A mask of event types: bit n for type n.
using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType type) { return EventMask{1} << static_cast<std::uint32_t>(type); }

// One keyboard event.
struct KeyEvent {
  EventType type = EventType::keyDown;
  std::uint16_t keyCode = 0;
  bool autorepeat = false;
  EventFlags flags = 0;
  std::int64_t sourceProcessId = 0;

  std::int64_t integerField(EventField field) const noexcept;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class TapVerdict { keep, swallow };

// Called on the main thread with each event of the tap's mask, and with the
// two disabled notifications.
using EventTapCallback = std::function<TapVerdict(EventType type, const KeyEvent& event)>;

// An event tap of the session. A tap created later sits in front of the
// taps before it (head insertion).
class EventTap {
 public:
  virtual ~EventTap() = default;
  virtual void enable(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  // Ends the tap for good; nothing reaches its callback afterwards.
  virtual void invalidate() = 0;
};

// An event source of this process for synthesised events.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Makes a keyboard event stamped with this process as its source.
  virtual KeyEvent keyboardEvent(std::uint16_t keyCode, bool keyDown) const = 0;
  // Delivers the event to the process, through the session's taps.
  virtual void postToProcess(std::int32_t pid, const KeyEvent& event) = 0;
};

// A monitor of the key events of this application's own windows: the
// callback answers true to consume the event.
using LocalMonitorCallback = std::function<bool(const KeyEvent& event)>;
class LocalMonitor {
 public:
  virtual ~LocalMonitor() = default;
  virtual void remove() = 0;
};

// The current keyboard layout.
class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // The length of the layout's key translation data, 0 when it has none.
  virtual std::size_t dataLength() const = 0;
  virtual std::uint32_t keyboardType() const = 0;
  // The text the key types under the modifier state (the generic modifier
  // flags shifted right by 16 bits, as the translation takes them), or a
  // non-zero status.
  virtual std::expected<std::u16string, std::int32_t> translate(std::uint16_t keyCode, std::uint32_t modifierState,
                                                                std::uint32_t keyboardType) const = 0;
};

// The keyboard side of the event services, the local monitors and the key
// settings of the system. Taps and monitors belong to the main thread.
class KeyboardEvents {
 public:
  virtual ~KeyboardEvents() = default;

  // The modifier flags held now, over all sources of the session.
  virtual EventFlags combinedSessionFlags() = 0;
  // How many events of the type the session has seen.
  virtual std::uint32_t eventCounter(EventType type) = 0;
  // Null when the system refuses the tap.
  virtual std::shared_ptr<EventTap> createSessionTap(EventMask mask, EventTapCallback callback) = 0;
  virtual std::shared_ptr<EventSource> createPrivateSource() = 0;
  virtual std::shared_ptr<LocalMonitor> addLocalMonitor(EventMask mask, LocalMonitorCallback callback) = 0;
  // The modifier flags of this application's current event.
  virtual EventFlags applicationModifierFlags() = 0;

  virtual std::shared_ptr<const KeyboardLayout> currentLayout() = 0;
  // The symbolic hot key table as the system copies it, or a non-zero
  // status: an array of dictionaries with the entries
  // "kHISymbolicHotKeyCode", "kHISymbolicHotKeyModifiers" (the classic
  // modifier layout: command 0x100, shift 0x200, option 0x800, control
  // 0x1000) and "kHISymbolicHotKeyEnabled".
  virtual std::expected<PreferenceValue, std::int32_t> symbolicHotKeys() = 0;
  // The keyboard's setting of what the globe key does pressed alone, as it
  // is stored; none where the keyboard has no such setting.
  virtual std::optional<PreferenceValue> globeKeyUsage() = 0;
};

}  // namespace VelunorPlatform
