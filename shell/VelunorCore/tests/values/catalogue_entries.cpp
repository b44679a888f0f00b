// The core's half of the catalogue records' test entries: the core's own
// values through the real converters and call frame.
#include "catalogue_entries.h"

#include <expected>
#include <variant>

#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/generated/screen_catalogue_converters.hpp"

namespace {

namespace catalogue = velunor::features::generated;

catalogue::ScreenCatalogue empty_catalogue(std::uint32_t kind) {
  using C = catalogue::ScreenCatalogue;
  switch (kind) {
    case 1:
      return {C::home{}};
    case 2:
      return {C::account{}};
    case 3:
      return {C::problemReport{}};
    case 4:
      return {C::dictionary{}};
    case 5:
      return {C::snippets{}};
    case 6:
      return {C::settings{}};
    case 7:
      return {C::setup{}};
    case 8:
      return {C::bar{}};
    default:
      return {C::templates{}};
  }
}

}  // namespace

extern "C" CoreBuffer velunor_test_empty_screen_catalogue(uint32_t kind) {
  return velunor::ffi::lower_return(empty_catalogue(kind));
}

extern "C" CoreBuffer velunor_test_bare_visible_entry(void) {
  catalogue::ScreenVisibleEntry entry;
  entry.id = "e";
  return velunor::ffi::lower_return(entry);
}

extern "C" CoreBuffer velunor_test_full_visible_entry(void) {
  return velunor::ffi::lower_return(catalogue::ScreenVisibleEntry{
      "full", {"# General", "row Sounds | (on)"}, {"General", "", "Sounds"}, {"General"}, {"note (remark)"}});
}

extern "C" void velunor_test_fail_with_catalogue_error(uint8_t which, CoreCallStatus* status) {
  using namespace velunor::ffi;
  call_entry<void>(status, [&]() -> EntryResult<void> {
    return std::unexpected(typed_failure(static_cast<catalogue::CatalogueError>(which)));
  });
}
