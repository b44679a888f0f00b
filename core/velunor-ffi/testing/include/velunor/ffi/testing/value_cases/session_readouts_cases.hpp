#pragma once

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/session_readouts.hpp"

// The session's census, the held template's view and the latency marks.
namespace velunor::ffi::value_cases::session_readouts {

// Always 25 bytes: thirteen bools, the 32-bit timers, the 64-bit bytes.
inline const Bytes census =
    bytes({{1, 0, 0, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 2}, {0, 0, 0, 1}});

// The view of "Letter" with the missing sections' count and names between
// the words and the sign-off.
inline Bytes template_view(const Bytes& missing) {
  return bytes({text("Letter"), {0, 0, 0, 3}, {0, 0, 0, 2}, {0, 0, 0, 40}, missing, {0, 0, 0, 4}, {1, 0, 0, 1}});
}

// Every value of the family that both sides check, with its bytes: check
// is called with each neutral value and its bytes, and each side makes,
// writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace neutral;
  SessionCensus counted{};
  counted.attempt = true;
  counted.timers = 3;
  counted.heldTextBytes = 258;
  counted.previewing = true;
  check(counted, census);

  TemplateView view{
      "Letter", TemplateHow::offered, TemplateInserted::plain, 40, {}, TemplateSignOff::none, true, false, false, true};
  check(view, template_view(empty));
  view.missingSections = {"Hi"};
  check(view, template_view(bytes({{0, 0, 0, 1}, text("Hi")})));

  check(LatencyMark::keyDown, Bytes{0, 0, 0, 1});
  check(LatencyMark::final, Bytes{0, 0, 0, 11});
  check(LatencyMark::terminal, Bytes{0, 0, 0, 16});
};

}  // namespace velunor::ffi::value_cases::session_readouts
