#include <algorithm>
#include <chrono>

#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using namespace std::chrono_literals;
using Written = std::expected<void, ElementWriteFailure>;

class SelectedTextWrites : public Desktop {};

TEST_F(SelectedTextWrites, EachScriptedOutcome) {
  struct Case {
    const char* name;
    WriteScript script;
    Written written;
    std::u16string textAtOnce;
    // After two more reads and a second on the clock.
    std::u16string textLater;
    std::size_t valueChanges;
    std::size_t deliveries;
    const char* logged;
  };
  const Case cases[] = {
      {"applied", WriteScript::applied(), {}, u"Hello there world", u"Hello there world", 1, 1, "applied"},
      {"after reads",
       WriteScript::appliedAfterReads(2),
       {},
       u"Hello world",
       u"Hello there world",
       1,
       1,
       "applied after reads"},
      {"after a time",
       WriteScript::appliedAfterTime(1s),
       {},
       u"Hello world",
       u"Hello there world",
       1,
       1,
       "applied after a time"},
      {"unchanged", WriteScript::acceptedUnchanged(), {}, u"Hello world", u"Hello world", 0, 1, "accepted unchanged"},
      {"replaced",
       WriteScript::replacedBy(u"THERE "),
       {},
       u"Hello THERE world",
       u"Hello THERE world",
       1,
       1,
       "replaced"},
      {"refused", WriteScript::refused(ElementWriteFailure::cannotComplete),
       std::unexpected(ElementWriteFailure::cannotComplete), u"Hello world", u"Hello world", 0, 0, "refused"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    auto& field = window_.addTextField(entry.name, u"Hello world").select(6, 0).writeScripts({entry.script});
    world_.user().click(field);
    const auto handle = focused();
    Heard heard;
    auto watch = world_.watch(editor_.pid(), heard.handler()).value();
    ASSERT_TRUE(watch->add(handle, ElementEvent::valueChanged));
    watch->deliver(true);

    EXPECT_EQ(write(handle, u"there "), entry.written);
    EXPECT_EQ(textOf(handle), entry.textAtOnce);
    world_.clock().advance(1s);
    (void)textOf(handle);
    EXPECT_EQ(textOf(handle), entry.textLater);
    if (entry.textLater != u"Hello world") {
      const auto caret = static_cast<std::int64_t>(entry.textLater.size()) - 5;
      EXPECT_EQ(field.selection(), (std::vector<UTF16Span>{{caret, caret}}));
    }
    drain();
    EXPECT_EQ(heard.events.size(), entry.valueChanges);
    EXPECT_EQ(field.deliveries().size(), entry.deliveries);
    const auto logged =
        "write selected text of Editor field " + std::string(entry.name) + " \"there \" " + entry.logged;
    const auto& log = world_.log();
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(), [&](const auto& line) { return line.find(logged) != std::string::npos; }));
  }
}

TEST_F(SelectedTextWrites, AppliedAfterReadsShowsTheOldTextToThoseReads) {
  body_.select(0, 5).writeScripts({WriteScript::appliedAfterReads(2)});
  const auto handle = focused();
  ASSERT_TRUE(write(handle, u"Howdy"));
  for (const auto* expected : {u"Hello world", u"Hello world", u"Howdy world"}) EXPECT_EQ(textOf(handle), expected);
}

TEST_F(SelectedTextWrites, UnsettableAndSecureFieldsTakeNothingAndAWriteToTheOwnViewIsAUserEdit) {
  auto& fixed = window_.addTextField("fixed", u"x").selectedTextSettable(false);
  world_.user().click(fixed);
  EXPECT_FALSE(world_.ask(focused(), Ask::settable).value()->isSelectedTextSettable());
  EXPECT_EQ(write(focused(), u"y"), std::unexpected(ElementWriteFailure::attributeUnsupported));
  EXPECT_TRUE(fixed.deliveries().empty());

  std::vector<std::u16string> edits;
  auto& practice =
      world_.own().window("Practice").addTextField("practice", u"").storage([&](const std::u16string& text) {
        edits.push_back(text);
      });
  world_.user().click(practice);
  EXPECT_TRUE(write(focusedIn(world_.own()), u"dictated"));
  EXPECT_EQ(edits, std::vector<std::u16string>{u"dictated"});
  EXPECT_TRUE(body_.deliveries().empty());
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing
