#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

// Facts the phone keyboard extension hands in for an attempt's trace.
namespace velunor::session::keyboard {

// Why the extension fell back from dictating in place.
enum class KeyboardFallback : std::uint8_t {
  fullAccessOff,
  signedOut,
  noKey,
  webViewFailed,
  captureFailedTwice,
  lowMemory,
  remoteOff,
};

// The fallback's name, as the extension reports it and the trace carries it.
std::string_view name_of(KeyboardFallback reason);

struct KeyboardNote {
  // How long the extension's web view took to become ready.
  struct WebView {
    std::uint32_t ready_ms = 0;
    friend bool operator==(const WebView&, const WebView&) = default;
  };
  struct Fallback {
    KeyboardFallback reason = KeyboardFallback::fullAccessOff;
    friend bool operator==(const Fallback&, const Fallback&) = default;
  };
  std::variant<WebView, Fallback> value;
  friend bool operator==(const KeyboardNote&, const KeyboardNote&) = default;
};

}  // namespace velunor::session::keyboard
