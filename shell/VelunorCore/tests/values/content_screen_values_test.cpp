// The content screens' records and the system notices: the shared list of
// cases as the shell makes, writes and reads them (whole states of every
// screen read from the bytes the core's half lowers the same states to, the
// intents both ways), the reads that must fail, and equality and hashing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorCore/generated/home_and_account_converters.hpp"
#include "VelunorCore/generated/library_screens_converters.hpp"
#include "VelunorCore/generated/notices_converters.hpp"
#include "VelunorCore/testing/generated/home_and_account_cases.hpp"
#include "VelunorCore/testing/generated/library_screens_cases.hpp"
#include "VelunorCore/testing/generated/notices_cases.hpp"
#include "velunor/ffi/testing/value_cases/content_screen_bytes.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::contentScreenValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectCases;
using testing::fromCase;
using testing::readBack;
using testing::readFailure;
using testing::text;
namespace wire = velunor::ffi::testing::content_screen_bytes;
using wire::absent;
using wire::empty;

const std::string badCase = "Raw enum value doesn't match any cases";
const std::string badOptional = "Unexpected optional tag; should be 0 or 1";
const std::string pastEnd = "Reading the requested value would read past the end of the buffer";
const std::string leftOver = "The buffer still has data after lifting its containing value";

// A whole state's bytes with one byte more, and with its last byte cut off,
// both refused.
template <typename T>
void expectCutsRefused(const Bytes& whole) {
  Bytes longer = whole;
  longer.push_back(0);
  EXPECT_EQ(readFailure<T>(longer), leftOver);
  EXPECT_EQ(readFailure<T>(Bytes(whole.begin(), whole.end() - 1)), pastEnd);
}

// Two values of one type that must differ, in equality and in both hashes.
template <typename T>
void expectApart(const std::string& what, const T& first, const T& second) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(first == second);
  EXPECT_NE(boundaryHash(first), boundaryHash(second));
  EXPECT_NE(std::hash<T>{}(first), std::hash<T>{}(second));
}

// The shared cases' states, as the shell's values.
namespace values = wire::values;
DictionaryState dictionaryState() { return fromCase(values::dictionary_state()); }
SnippetsState snippetsState() { return fromCase(values::snippets_state()); }
TemplatesState templatesState() { return fromCase(values::templates_state()); }
AccountState accountState() { return fromCase(values::account_state()); }
ServiceState updateRequired() { return fromCase(values::update_required()); }
HomeState homeState() { return fromCase(values::home_state()); }
ProblemReportToggle diagnosticsToggle() { return fromCase(values::diagnostics_toggle()); }

TEST(ContentScreenValues, EveryCaseAsItsBytes) { expectCases(wire::each_case); }

// The UTF-16 length of a UTF-8 text: a four-byte sequence is two units.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(ContentScreenValues, ReadsThatFail) {
  EXPECT_EQ(readFailure<DictionaryIntent>({0, 0, 0, 20}), badCase);
  EXPECT_EQ(readFailure<DictionaryBody>({0, 0, 0, 5}), badCase);
  EXPECT_EQ(readFailure<SnippetsIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<SnippetsIntent>({0, 0, 0, 23}), badCase);
  EXPECT_EQ(readFailure<SnippetsConfirmationKind>({0, 0, 0, 3}), badCase);
  EXPECT_EQ(readFailure<TemplatesIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<TemplatesIntent>({0, 0, 0, 30}), badCase);
  EXPECT_EQ(readFailure<TemplatesBody>({0, 0, 0, 6}), badCase);
  EXPECT_EQ(readFailure<HeadingStatus>({0, 0, 0, 3}), badCase);
  // The label's flag: 0 ends the control, 2 is refused.
  EXPECT_EQ(readFailure<TemplatesControl>(bytes({wire::control("c", {0, 0, 0, 1}, wire::quiet), {2}})), badOptional);
  EXPECT_EQ(readFailure<AccountIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 4}), badCase);
  // The account case without its usage line is cut short.
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 3, 0}), pastEnd);
  EXPECT_EQ(readFailure<ServiceBanner>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<ServiceBanner>({0, 0, 0, 5}), badCase);
  EXPECT_EQ(readFailure<ServiceControl>(bytes({text("i"), text("t"), wire::primary, {0, 0, 0, 2}})), badCase);
  EXPECT_EQ(readFailure<HomeIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<HomeBody>({0, 0, 0, 5}), badCase);
  // The shell reads any Boolean byte but 0 as true.
  EXPECT_EQ(readBack<ProblemReportIntent>({0, 0, 0, 5, 2}),
            (ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}));
  EXPECT_EQ(readFailure<ProblemReportIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<ProblemReportIntent>({0, 0, 0, 16}), badCase);
  EXPECT_EQ(readFailure<ProblemReportBody>({0, 0, 0, 6}), badCase);
}

TEST(ContentScreenValues, APreviewMarkCountsUtf16Units) {
  // The kept line's mark counts UTF-16 units, not the text's bytes: the
  // emoji is two units and the line feed one, so the line starts at 3.
  const TemplatesState back = readBack<TemplatesState>(wire::templates_state());
  ASSERT_TRUE(std::holds_alternative<TemplatesBody::editor>(back.body.value));
  const auto& mark = std::get<TemplatesBody::editor>(back.body.value).value.preview->marks.front();
  EXPECT_EQ(mark.start, utf16Length("\xF0\x9F\x98\x80\n"));
  EXPECT_EQ(mark.length, utf16Length("Thanks"));
}

TEST(ContentScreenValues, NoticeRecords) {
  EXPECT_EQ(readFailure<SystemNotice>({0, 0, 0, 3}), badCase);
  EXPECT_EQ(readFailure<SystemNoticeContent>({0, 0, 0, 0}), badCase);

  const auto& notices = allCases<SystemNotice>();
  EXPECT_EQ(std::vector<SystemNotice>(notices.begin(), notices.end()),
            (std::vector<SystemNotice>{SystemNotice::accessibilityLost, SystemNotice::updateReady}));
  const auto& permissions = allCases<NoticePermission>();
  EXPECT_EQ(std::vector<NoticePermission>(permissions.begin(), permissions.end()),
            (std::vector<NoticePermission>{NoticePermission::notDetermined, NoticePermission::denied,
                                           NoticePermission::authorized}));
}

TEST(ContentScreenValues, EveryStateRefusesBytesCutOrLeftOver) {
  {
    SCOPED_TRACE("dictionary");
    expectCutsRefused<DictionaryState>(wire::dictionary_state());
  }
  {
    SCOPED_TRACE("snippets");
    expectCutsRefused<SnippetsState>(wire::snippets_state());
  }
  {
    SCOPED_TRACE("templates");
    expectCutsRefused<TemplatesState>(wire::templates_state());
  }
  {
    SCOPED_TRACE("account");
    expectCutsRefused<AccountState>(wire::account_state());
  }
  {
    SCOPED_TRACE("service");
    expectCutsRefused<ServiceState>(wire::service_update_required());
  }
  {
    SCOPED_TRACE("home");
    expectCutsRefused<HomeState>(wire::home_state());
  }
  {
    SCOPED_TRACE("problem report");
    expectCutsRefused<ProblemReportState>(wire::problem_report_review());
  }
}

TEST(ContentScreenValues, StatesDifferingInOneFlagOrTextAreApart) {
  DictionaryState badged = dictionaryState();
  badged.badge = "2";
  expectApart("the dictionary's badge", dictionaryState(), badged);

  SnippetsState asking = snippetsState();
  asking.asking = true;
  expectApart("asking", snippetsState(), asking);

  AccountState announcing = accountState();
  announcing.announcement = "Signed out";
  expectApart("the account's announcement", accountState(), announcing);
  HomeState homeAnnouncing = homeState();
  homeAnnouncing.announcement = "";
  expectApart("the home announcement, empty against absent", homeState(), homeAnnouncing);

  TemplatesState saving = templatesState();
  std::get<TemplatesBody::editor>(saving.body.value).value.save.busy = true;
  expectApart("the save control's busy flag deep in the editor", templatesState(), saving);

  ProblemReportToggle otherOff = diagnosticsToggle();
  otherOff.turnOff = ProblemReportIntent{ProblemReportIntent::includeDescription{false}};
  expectApart("the toggle's turnOff", diagnosticsToggle(), otherOff);

  ServiceState retitled = updateRequired();
  retitled.bannerControl->title = "Update";
  expectApart("the banner control's title", updateRequired(), retitled);

  // Built apart from the same fields: equal, and hashing equally.
  EXPECT_EQ(boundaryHash(templatesState()), boundaryHash(templatesState()));
  EXPECT_EQ(std::hash<AccountState>{}(accountState()), std::hash<AccountState>{}(accountState()));
}

}  // namespace
}  // namespace VelunorCore::contentScreenValues
