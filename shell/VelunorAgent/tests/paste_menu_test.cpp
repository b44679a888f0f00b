#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::testing {
namespace {

using VelunorAgent::Simulated::SimulatedPasteMenu;
using VelunorPlatform::Simulated::Ask;

enum class Kind { found, disabledCandidate, none, several, unreadable, commandDisabled };
Kind kindOf(const SimulatedPasteMenu::Lookup& lookup) { return static_cast<Kind>(lookup.value.index()); }

class PasteMenuTest : public WritingDesktop {
 protected:
  // An application's File menu of plain items, then its Edit menu.
  static Simulated& fileAndEdit(Application& application) {
    auto& file = application.menu("File");
    file.addMenuItem("Save", u'S', 0, true);
    file.addMenuItem("Open", u'O', 0, true);
    return application.menu("Edit");
  }
  // A dictation into the field of a new application whose menus `build`
  // made.
  Dictation dictationIn(const std::function<void(Application&)>& build) {
    auto& application = world_.addApplication(
        {"com.example.menus" + std::to_string(++applications_), "Menus " + std::to_string(applications_), {}, {}});
    auto& field = application.window("Document").addTextField("body", u"Hello");
    pasted_ = &field;
    build(application);
    focusOn(field);
    return begin();
  }
  // The presses the world saw, by item title.
  std::vector<std::string> presses() const {
    std::vector<std::string> lines;
    for (const auto& line : world_.log()) {
      const auto event = line.substr(line.find("ms ") + 3);
      if (event.starts_with("press ")) lines.push_back(event);
    }
    return lines;
  }

  SimulatedPasteMenu menu_{world_};
  int applications_ = 0;
  Simulated* pasted_ = nullptr;
};

TEST_F(PasteMenuTest, TheLookupReadsTheMenusOfTheTargetsMenuBar) {
  const struct {
    const char* what;
    std::function<void(Application&)> build;
    Kind kind;
  } rows[] = {
      {"Command-v in lower case", [](Application& app) { fileAndEdit(app).addMenuItem("Paste", u'v', 0, true); },
       Kind::found},
      {"Command-Shift-V is no paste command",
       [](Application& app) { fileAndEdit(app).addMenuItem("Paste as Quote", u'V', 1, true); }, Kind::none},
      {"no menu bar at all", [](Application&) {}, Kind::unreadable},
      {"two enabled items in different menus",
       [](Application& app) {
         fileAndEdit(app).addMenuItem("Paste", u'V', 0, true);
         app.menu("Format").addMenuItem("Paste Text", u'V', 0, true);
       },
       Kind::several},
      {"an enabled item beside a disabled one",
       [](Application& app) {
         fileAndEdit(app).addMenuItem("Paste", u'V', 0, true);
         app.menu("Format").addMenuItem("Paste Text", u'V', 0, false);
       },
       Kind::found},
      {"one disabled item, every menu read",
       [](Application& app) { fileAndEdit(app).addMenuItem("Paste", u'V', 0, false); }, Kind::disabledCandidate},
      {"one disabled item, a menu of 97 items skipped",
       [](Application& app) {
         fileAndEdit(app).addMenuItem("Paste", u'V', 0, false);
         auto& big = app.menu("Window");
         for (int index = 0; index < 97; ++index) big.addMenuItem("Window " + std::to_string(index), {}, 0, true);
       },
       Kind::commandDisabled},
      {"96 items are still read",
       [](Application& app) {
         auto& big = fileAndEdit(app);
         for (int index = 0; index < 95; ++index) big.addMenuItem("Item " + std::to_string(index), {}, 0, true);
         big.addMenuItem("Paste", u'V', 0, true);
       },
       Kind::found},
      {"25 menu-bar items",
       [](Application& app) {
         fileAndEdit(app).addMenuItem("Paste", u'V', 0, true);
         for (int index = 0; index < 23; ++index) app.menu("Menu " + std::to_string(index));
       },
       Kind::unreadable},
      {"the reads fail half-way after a disabled item",
       [](Application& app) {
         fileAndEdit(app).addMenuItem("Paste", u'V', 0, false);
         app.menu("Format").fail(Ask::children, ElementReadFailure::cannotComplete);
       },
       Kind::commandDisabled},
      {"the reads fail half-way before any paste item",
       [](Application& app) {
         app.menu("File").fail(Ask::children, ElementReadFailure::cannotComplete);
         app.menu("Edit").addMenuItem("Paste", u'V', 0, true);
       },
       Kind::unreadable},
      {"an item whose state cannot be read counts as usable",
       [](Application& app) {
         fileAndEdit(app)
             .addMenuItem("Paste", u'V', 0, true)
             .fail(Ask::enabled, ElementReadFailure::attributeUnsupported);
       },
       Kind::found},
      {"an item that stops answering ends the walk",
       [](Application& app) {
         fileAndEdit(app)
             .addMenuItem("Paste", u'V', 0, true)
             .fail(Ask::commandCharacter, ElementReadFailure::invalidElement);
       },
       Kind::unreadable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto dictation = dictationIn(row.build);
    auto lookup = menu_.find(dictation.target);
    EXPECT_EQ(kindOf(lookup), row.kind);
  }
}

TEST_F(PasteMenuTest, TheFoundItemIsTheOneThatPastes) {
  const auto dictation = dictationIn([](Application& app) {
    fileAndEdit(app).addMenuItem("Paste", u'V', 0, true).pastes();
    app.menu("Format").addMenuItem("Paste Style", u'V', 2, true);
  });
  world_.user().copy(u" pasted");
  auto lookup = menu_.find(dictation.target);
  auto* found = std::get_if<SimulatedPasteMenu::Lookup::found>(&lookup.value);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(menu_.enabled(found->item), true);
  EXPECT_EQ(menu_.transportKind(found->item), PasteTransportKind::menu);
  EXPECT_EQ(menu_.alternative(found->item, dictation.target), std::nullopt);
  EXPECT_TRUE(menu_.press(found->item, {}, permit(dictation)).has_value());
  EXPECT_EQ(presses(), std::vector<std::string>{"press Paste"});
  EXPECT_EQ(pasted_->text(), u"Hello pasted");
}

TEST_F(PasteMenuTest, TheStateOfAnItemIsReadAgainAndOnlyForThePasteCommand) {
  Simulated* paste = nullptr;
  const auto dictation =
      dictationIn([&](Application& app) { paste = &fileAndEdit(app).addMenuItem("Paste", u'V', 0, false); });
  auto lookup = menu_.find(dictation.target);
  auto* candidate = std::get_if<SimulatedPasteMenu::Lookup::disabledCandidate>(&lookup.value);
  ASSERT_NE(candidate, nullptr);
  EXPECT_EQ(menu_.enabled(candidate->item), false);
  paste->enabled(true);
  EXPECT_EQ(menu_.enabled(candidate->item), true);
  paste->fail(Ask::enabled, ElementReadFailure::attributeUnsupported);
  EXPECT_EQ(menu_.enabled(candidate->item), std::nullopt) << "a paste item of unknown state";
  paste->fail(Ask::commandModifiers, ElementReadFailure::cannotComplete);
  EXPECT_EQ(menu_.enabled(candidate->item), std::nullopt) << "an unreadable item";
}

TEST_F(PasteMenuTest, APressAnswersWhyItFailed) {
  Simulated* paste = nullptr;
  const auto dictation =
      dictationIn([&](Application& app) { paste = &fileAndEdit(app).addMenuItem("Paste", u'V', 0, true); });
  auto lookup = menu_.find(dictation.target);
  auto* found = std::get_if<SimulatedPasteMenu::Lookup::found>(&lookup.value);
  ASSERT_NE(found, nullptr);
  // The field is no menu item: it takes no press.
  const auto field = tree_->focusedElement(tree_->application(paste->application().pid()));
  ASSERT_TRUE(field);
  EXPECT_EQ(menu_.press(*field, {}, permit(dictation)), std::unexpected(ElementWriteFailure::notImplemented));
  world_.user().destroy(*paste);
  EXPECT_EQ(menu_.press(found->item, {}, permit(dictation)), std::unexpected(ElementWriteFailure::invalidElement));
  EXPECT_TRUE(presses().empty());
}

TEST_F(PasteMenuTest, ATargetWithoutLiveHandlesHasNoReadableMenus) {
  auto dictation = dictationIn([](Application& app) { fileAndEdit(app).addMenuItem("Paste", u'V', 0, true); });
  dictation.target.target.identity.handles = nullptr;
  EXPECT_EQ(kindOf(menu_.find(dictation.target)), Kind::unreadable);
}

}  // namespace
}  // namespace VelunorAgent::testing
