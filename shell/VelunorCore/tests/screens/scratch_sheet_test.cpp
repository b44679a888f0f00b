// The scratch sheet as the shell hands it over and the core calls it: the
// handles of a shell sheet and of a core one, the table's slots with a
// handle it never issued, the scratch records' bytes, and a copy pressed in
// the core that reaches the shell's sheet.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/navigation_converters.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "run_awaitable.hpp"
#include "screens/caught_entries.hpp"
#include "screens/screen_fixture.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::testing::screens::scratch_sheet {
namespace {

using Sheets = BoundaryConverter<std::shared_ptr<ScratchSheet>>;

std::string copied(std::uint64_t handle, const std::string& text) {
  CoreCallStatus status{0, {0, 0, nullptr}};
  std::int8_t unused = 0;
  scratchSheetTable().copy(handle, lowerString(text), &unused, &status);
  return status.code == 0 ? "0" : std::to_string(status.code) + " " + liftString(status.error_buf);
}

TEST(ScratchSheetHandles, AShellSheetLoweredTwiceHasTwoHandlesAndEachGoesAlone) {
  const auto log = std::make_shared<CallLog>();
  const std::shared_ptr<ScratchSheet> sheet = std::make_shared<RecordingSheet>(log);
  const auto before = Sheets::handleMap().size();
  const auto first = Sheets::lower(sheet);
  const auto second = Sheets::lower(sheet);
  EXPECT_NE(first, second);
  EXPECT_EQ(first % 2, 1U);
  EXPECT_EQ(second % 2, 1U);
  EXPECT_EQ(Sheets::handleMap().size(), before + 2);

  scratchSheetTable().free(first);
  EXPECT_EQ(copied(second, "still here"), "0");
  EXPECT_EQ(log->methods(), std::vector<std::string>{"copy still here"});
  // A clone is the same sheet again; lifting a handle takes it out.
  const auto third = scratchSheetTable().clone(second);
  EXPECT_EQ(Sheets::lift(third), sheet);
  scratchSheetTable().free(second);
  EXPECT_EQ(Sheets::handleMap().size(), before);
}

TEST(ScratchSheetHandles, ACoreSheetIsLiftedAsItsWrapperAndLoweredAsAClone) {
  const auto before = Sheets::handleMap().size();
  const auto calls = coreSheetCalls();
  {
    const auto lifted = Sheets::lift(kCoreSheet);
    const auto impl = std::dynamic_pointer_cast<ScratchSheetImpl>(lifted);
    ASSERT_TRUE(impl);
    const auto lowered = Sheets::lower(lifted);
    EXPECT_NE(lowered, kCoreSheet);
    EXPECT_EQ(lowered % 2, 0U);
    EXPECT_EQ(Sheets::handleMap().size(), before) << "nothing of the shell's entered";
    EXPECT_EQ(coreSheetCalls().clones, calls.clones + 1);
    // The core frees the clone it was handed.
    CoreCallStatus status{};
    velunor_ffi_fn_free_scratchsheet(lowered, &status);
    // A call goes to the core on a clone of its own.
    impl->copy("to the core");
    EXPECT_EQ(coreSheetCalls().copies, calls.copies + 1);
    EXPECT_EQ(coreSheetCalls().clones, calls.clones + 2);
  }
  // The wrapper's own reference went with it: every handle made is freed.
  const auto after = coreSheetCalls();
  EXPECT_EQ(after.frees - calls.frees, after.clones - calls.clones + 1);
}

TEST(ScratchSheetHandles, SlotsWithAHandleNeverIssuedCallNothing) {
  const auto log = std::make_shared<CallLog>();
  const auto handle = Sheets::lower(std::make_shared<RecordingSheet>(log));
  const std::uint64_t never = handle + 1000;
  EXPECT_EQ(copied(never, "lost"),
            "2 " + std::string(BoundaryInternalError(BoundaryInternalError::Kind::unexpectedStaleHandle).what()));
  CoreCallStatus status{0, {0, 0, nullptr}};
  std::int8_t unused = 0;
  scratchSheetTable().share(never, lowerString("lost"), &unused, &status);
  EXPECT_EQ(status.code, 2);
  coreBufferDeallocate(status.error_buf);
  scratchSheetTable().free(never);
  EXPECT_TRUE(log->methods().empty());
  EXPECT_EQ(copied(handle, "kept"), "0") << "the issued handle still answers";
  scratchSheetTable().free(handle);
}

TEST(ScratchValues, RecordsReadWithoutRoleAndRefuseUnknownCases) {
  const std::string badCase = "Raw enum value doesn't match any cases";
  // No text, as the core fills it: no controls.
  EXPECT_EQ(readBack<ScratchState>(bytes({text("Dictated here"), {0}, text("Not saved"), {0, 0, 0, 0}})),
            (ScratchState{"Dictated here", std::nullopt, "Not saved", {}}));
  // A control is its id, its title and its intent's case, and nothing after.
  EXPECT_EQ(readBack<ScratchControl>(bytes({text("scratch.clear"), text("Clear"), {0, 0, 0, 3}})),
            (ScratchControl{"scratch.clear", "Clear", ScratchIntent::clear}));
  EXPECT_EQ(readFailure<ScratchControl>(bytes({text("scratch.clear"), text("Clear"), {0, 0, 0, 3, 1}})),
            "The buffer still has data after lifting its containing value");
  for (const std::uint8_t number : {0, 4}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(readFailure<ScratchIntent>({0, 0, 0, number}), badCase);
    EXPECT_EQ(readFailure<ScratchControl>(bytes({text("scratch.copy"), text("Copy"), {0, 0, 0, number}})), badCase);
  }
  EXPECT_EQ(written(ScratchIntent::share), (Bytes{0, 0, 0, 2}));
}

TEST_F(ScreenCore, ACopyPressedInTheCoreReachesTheShellsSheetWithTheWholeText) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(scratch);
  const auto seen = observed(*scratch);
  (*scratch)->dictated("one");
  (*scratch)->dictated("two");
  ASSERT_TRUE(seen->waitUntil([&] { return (*scratch)->state().text == std::optional<std::string>("one two"); }));
  const auto state = (*scratch)->state();
  std::vector<std::string> ids;
  for (const auto& control : state.controls) ids.push_back(control.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"scratch.copy", "scratch.share", "scratch.clear"}));
  // The shell presses the controls as they came; each runs as a job of its
  // own, on a core thread.
  (*scratch)->send(state.controls[0].intent);
  (*scratch)->send(state.controls[1].intent);
  EXPECT_TRUE(screens.log->waitFor("copy one two"));
  EXPECT_TRUE(screens.log->waitFor("share one two"));
  EXPECT_EQ(screens.log->calls().size(), 2U);
  for (const auto& call : screens.log->calls()) EXPECT_NE(call.thread, std::this_thread::get_id()) << call.method;
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::scratch_sheet
