#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Events/modifier_flags.hpp"

namespace VelunorPlatform::Simulated {

class World;

// One key of the simulated keyboard going down or up, as whoever listens
// hears it. Key codes are those of the shell's key vocabulary.
struct SessionKey {
  // A modifier key going down or up is a change of the modifiers held.
  enum class Change : std::uint8_t { down, up, modifier };

  Change change = Change::down;
  std::uint16_t keyCode = 0;
  // A press of a key already down: the keyboard repeating it.
  bool repeat = false;
  // The modifiers held with the key; for a modifier key, those after its
  // change.
  ModifierFlags modifiers = 0;
  // The process that synthesised the key; 0 for the person's keyboard.
  std::int32_t sender = 0;

  friend bool operator==(const SessionKey&, const SessionKey&) = default;
};

// Why the session stopped telling a listener its keys: the listener kept a
// key too long before answering (the session goes on without it rather than
// hold every key back), or the person turned the toolkits' accessibility
// off, without which a held key has nothing to write with.
enum class KeysStopped : std::uint8_t { slowListener, accessibilityTurnedOff };

// A listener of keys, told while it is on. Main thread.
class KeyListening {
 public:
  // Answers true to keep the key from the application it was going to.
  using Heard = std::function<bool(const SessionKey&)>;
  using Stopped = std::function<void(KeysStopped)>;

  KeyListening(Heard heard, Stopped stopped) : heard_(std::move(heard)), stopped_(std::move(stopped)) {}

  bool isOn() const noexcept { return on_ && !ended_; }
  // Told again after the session stopped it; false once ended.
  bool resume() noexcept {
    if (!ended_) on_ = true;
    return isOn();
  }
  // Nothing reaches the listener after this.
  void end() noexcept {
    ended_ = true;
    on_ = false;
  }

 private:
  friend class World;
  Heard heard_;
  Stopped stopped_;
  bool on_ = true;
  bool ended_ = false;
};

// The person's presses so far, of keys and of each mouse button.
struct InputPresses {
  std::uint32_t keys = 0;
  std::uint32_t leftButton = 0;
  std::uint32_t rightButton = 0;
  std::uint32_t otherButton = 0;
  friend bool operator==(const InputPresses&, const InputPresses&) = default;
};

// A shortcut the session keeps for itself: the key with exactly these
// modifiers reaches no application.
struct SessionShortcut {
  std::uint16_t keyCode = 0;
  ModifierFlags modifiers = 0;
  friend bool operator==(const SessionShortcut&, const SessionShortcut&) = default;
};

// A keyboard layout: the text each key types without and with Shift.
struct KeyboardLayoutSetup {
  std::map<std::uint16_t, std::u16string> keys;
  std::map<std::uint16_t, std::u16string> shiftedKeys;
  // The common layout: letters, digits, space and return.
  static KeyboardLayoutSetup standard();
};

// The simulated session's keyboard as this process reaches it: the keys of
// the whole session and of its own windows, the modifiers held, the keys it
// sends, the layout and the shortcuts the session keeps. Main thread.
class WorldKeyboard {
 public:
  explicit WorldKeyboard(World& world) : world_(&world) {}

  // Every key of the session, whichever application is in front, before it
  // reaches that application; a listener added later hears a key first.
  // Null while the session refuses this process its keys.
  std::shared_ptr<KeyListening> listen(KeyListening::Heard heard, KeyListening::Stopped stopped);
  // The keys that reach this process's own windows, after the session's
  // listeners; a listener that takes a key keeps it from the window.
  std::shared_ptr<KeyListening> listenToOwnWindows(KeyListening::Heard heard);

  // The modifiers held now.
  ModifierFlags held() const;
  InputPresses presses() const;
  // The keys of the current layout that type the character (either case of
  // a letter) without Shift.
  std::vector<std::uint16_t> keysTyping(char16_t character) const;
  // Sends a key, made by this process, to the process: the session's
  // listeners hear it first.
  void send(std::int32_t pid, std::uint16_t keyCode, bool down, ModifierFlags modifiers);

  // What the session keeps for itself, and whether it sees the keyboard's
  // fn key at all (few keyboards let it).
  const std::vector<SessionShortcut>& reservedShortcuts() const;
  bool seesFnKey() const;

 private:
  friend class World;
  World* world_;
  std::vector<std::weak_ptr<KeyListening>> session_;  // in the order added
  std::vector<std::weak_ptr<KeyListening>> ownWindows_;
};

}  // namespace VelunorPlatform::Simulated
