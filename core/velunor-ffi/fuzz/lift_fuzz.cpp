// Any bytes from the shell: the first byte picks a type the core lifts, the
// rest is its buffer. A lift answers a value or a clean failure, never a
// crash or an unbounded allocation; a value lifted and written again lifts
// back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

#include "velunor/ffi/byte_writer.hpp"
#include "velunor/ffi/converter.hpp"
#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/generated/execution_observation_converters.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/reliability_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/values_converters.hpp"

namespace {

namespace ffi = velunor::ffi;

// Types the core lifts from the shell, with the deepest shapes of each
// family: nested records, unions, sequences, maps, optional fields, texts.
using Lifted =
    std::tuple<ffi::generated::ReliabilityAttemptDiagnosticV3, ffi::generated::ExecutionTraceRecord,
               ffi::generated::ExecutionObservation, velunor::session::target::TargetChange,
               velunor::session::target::LiveTarget, ffi::generated::InsertionRequest, ffi::generated::ActionReport,
               velunor::features::generated::MenuBarInputs, velunor::features::generated::ChromeInputs,
               velunor::features::generated::KeyboardFacts, velunor::features::generated::PaneEvent,
               velunor::features::generated::SettingsIntent, velunor::features::generated::SetupScreenIntent,
               velunor::features::generated::LocalSettingsValues, velunor::features::generated::LocalSettingChange,
               velunor::features::generated::TemplatesIntent, velunor::features::generated::BarClipboardReport,
               velunor::features::generated::KeyEvent, velunor::features::generated::PreferenceKeys>;

CoreBuffer buffer_of(std::span<const std::uint8_t> bytes) {
  ffi::ByteWriter out;
  out.put_raw(bytes);
  return std::move(out).into_buffer();
}

std::vector<std::uint8_t> bytes_of(CoreBuffer buffer) {
  const auto bytes = ffi::buffer_bytes(buffer);
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  ffi::release_buffer(buffer);
  return copy;
}

template <typename T>
void lift_and_write_again(std::span<const std::uint8_t> bytes) {
  const auto value = ffi::try_lift<T>(buffer_of(bytes));
  if (!value) return;
  // Only a type that also goes out to the shell can be written again.
  if constexpr (requires(ffi::ByteWriter& out) { ffi::Converter<T>::write(*value, out); }) {
    const auto written = bytes_of(ffi::lower(*value));
    const auto again = ffi::try_lift<T>(buffer_of(written));
    if (!again || bytes_of(ffi::lower(*again)) != written) {
      std::fprintf(stderr, "a lifted value written again does not lift back to the same bytes\n");
      std::abort();
    }
  }
}

template <std::size_t... I>
void lift_one(std::size_t pick, std::span<const std::uint8_t> bytes, std::index_sequence<I...>) {
  ((pick == I ? lift_and_write_again<std::tuple_element_t<I, Lifted>>(bytes) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kinds = std::tuple_size_v<Lifted>;
  lift_one(data[0] % kinds, std::span<const std::uint8_t>(data + 1, size - 1), std::make_index_sequence<kinds>{});
  return 0;
}
