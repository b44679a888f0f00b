// The text the live channel plans, as the target can take it and as the
// field's text around the caret shapes it, over a raw client and recognisers
// that hear what the test sets.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/hostile_live_client.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::service::testing {
namespace {

// A replacement is planned as the target can take it: a client that can
// replace the selection (every client of this system) replaces it, with
// the selection as its precondition; one that can only replace a range of
// the text is given the range.
TEST_F(HostileClientTest, AReplacedSelectionIsPlannedAsTheTargetCanReplaceIt) {
  struct Case {
    std::string_view capabilities;
    std::vector<std::string_view> planned;
  };
  const Case cases[] = {
      {R"("replaceSelection":true,"replaceRange":true)",
       {R"("type":"replaceSelection")", R"("precondition":{"selectionRange":{"start":5,"end":8}})"}},
      {R"("replaceSelection":true,"replaceRange":false)", {R"("type":"replaceSelection")"}},
      {R"("replaceSelection":false,"replaceRange":true)",
       {R"("type":"replaceRange")", R"("range":{"start":5,"end":8})"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.capabilities);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    send(*channel, {hostile_hello()});
    ASSERT_TRUE(run(*runtime_, channel->receive()));
    auto start = client::testing::started().canonical_json();
    std::string text = protocol::json::canonical::serialize(start);
    const auto replace = [&](std::string_view from, std::string_view to) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    };
    replace(R"("requestedOperation":"insert")", R"("requestedOperation":"replaceSelection")");
    replace(R"("before":"")", R"("before":"Dear ")");
    replace(R"("selected":"")", R"("selected":"Sir")");
    replace(R"("replaceSelection":true,"replaceRange":true)", one.capabilities);
    send(*channel, {hostile_event(text)});
    send(*channel, {hostile_frame(0), true});
    send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
    std::string planned;
    while (planned.empty()) {
      auto frame = run(*runtime_, channel->receive());
      ASSERT_TRUE(frame);
      if (frame->bytes.find("actionPlanned") != std::string::npos) planned = frame->bytes;
    }
    for (const auto part : one.planned) EXPECT_NE(planned.find(part), std::string::npos) << planned;
    // The selection followed "Dear ", in the middle of a sentence.
    EXPECT_NE(planned.find(R"("text":"hello.")"), std::string::npos) << planned;
    // The action decodes as the client decodes it: a replacement of the
    // selection carries no range of its own.
    if (one.planned.front() == R"("type":"replaceSelection")") {
      EXPECT_EQ(planned.find(R"("range")"), std::string::npos) << planned;
    }
    auto event = protocol::json::scanner::parse(planned);
    ASSERT_TRUE(event);
    EXPECT_TRUE(applied(*channel, *event)) << planned;
  }
}

// A recogniser that hears what the test sets, written as the test says.
class ScriptedRecogniser final : public recognition::Recogniser {
 public:
  ScriptedRecogniser(const std::string& heard, const bool& formats) : heard_(heard), formats_(formats) {}
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return heard_; }
  bool formats_text() const override { return formats_; }

 private:
  const std::string& heard_;
  const bool& formats_;
};

class PlannedTextTest : public HostileClientTest {
 protected:
  PlannedTextTest() {
    live_options_.recognisers = [this]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      return std::make_unique<ScriptedRecogniser>(heard_, formats_);
    };
  }

  // The text planned for a dictation into a field with this text around the
  // caret.
  // `preview`: the draft of a template's preview the session start
  // carries, none when empty.
  std::string planned(std::string_view before, std::string_view after, std::string_view preview = {}) {
    auto channel = raw_channel(member_);
    if (!channel) return "no channel";
    send(*channel, {hostile_hello()});
    if (!run(*runtime_, channel->receive())) return "no hello";
    std::string text = protocol::json::canonical::serialize(client::testing::started().canonical_json());
    const auto replace = [&](std::string_view from, std::string_view to) {
      text.replace(text.find(from), from.size(), to);
    };
    replace(R"("before":"")",
            R"("before":)" + protocol::json::canonical::serialize(protocol::json::JsonValue::string(before)));
    replace(R"("after":"")",
            R"("after":)" + protocol::json::canonical::serialize(protocol::json::JsonValue::string(after)));
    if (!preview.empty()) text.insert(text.rfind('}'), R"(,"templatePreview":)" + std::string(preview));
    send(*channel, {hostile_event(text)});
    send(*channel, {hostile_frame(0), true});
    send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
    while (true) {
      auto frame = run(*runtime_, channel->receive());
      if (!frame) return "closed";
      if (frame->bytes.find("actionPlanned") == std::string::npos) continue;
      last_plan_ = frame->bytes;
      auto event = protocol::json::scanner::parse(frame->bytes);
      if (!event) return "no JSON";
      const auto* planned = protocol::json::value_at(*event, {"payload", "action", "text"});
      if (planned == nullptr) return "no action";
      const auto written = planned->text().value_or("");
      if (!applied(*channel, *event)) return "no action";
      return written;
    }
  }

  std::string heard_;
  bool formats_ = false;
  // The last planned action's event as it came.
  std::string last_plan_;
};

// The field's text that the client sends with the session shapes the text
// planned into it, for either kind of recogniser.
TEST_F(PlannedTextTest, TheTextAroundTheCaretShapesThePlannedText) {
  const struct {
    const char* before;
    const char* after;
    const char* heard;
    bool formats;
    const char* planned;
  } cases[] = {
      {"one ", " two", "please send a letter to my sister", false, "please send a letter to my sister"},
      {"one", "two", "please send a letter to my sister", false, " please send a letter to my sister "},
      {"one two", "", "the doctor will see you at noon", false, " the doctor will see you at noon."},
      {"It works.", "", "Thanks a lot.", true, " Thanks a lot."},
      {"I told him ", " before lunch", "Please call me.", true, "please call me"},
      {"", "", "move it to three thirty question mark", false, "Move it to 3:30?"},
  };
  for (const auto& c : cases) {
    heard_ = c.heard;
    formats_ = c.formats;
    EXPECT_EQ(planned(c.before, c.after), c.planned) << c.before << "|" << c.after;
  }
}

// The account's stored settings shape what a session writes, read at each
// dictation: a change made through the control API as the app makes it is
// written at the next dictation, and the application the session names
// (the sample's mail application) writes in its own style.
TEST_F(PlannedTextTest, TheStoredSettingsShapeWhatASessionWrites) {
  using client::operations::ControlOperation;
  const std::vector<std::pair<std::string_view, std::string_view>> platform = {{"contract", "api-policy-2"}};
  const auto change = [&](ControlOperation operation, const std::string& body) {
    auto target = client::control::ControlClient::target(operation, platform);
    ASSERT_TRUE(target);
    auto answer = run(*runtime_, member_.client->perform(operation, *target, body));
    ASSERT_TRUE(answer) << body;
  };
  heard_ = "um the color of this damn printer is gray";
  EXPECT_EQ(planned("", ""), "The color of this d**n printer is gray.");
  change(ControlOperation::updatePreferences, R"({"revision":0,"changes":{"locale":"en-GB"}})");
  change(ControlOperation::applyPreferenceIntent,
         R"({"revision":1,"command":{"kind":"setWritingStyleOption","option":"profanity","value":"leave"}})");
  change(ControlOperation::applyPreferenceIntent,
         R"({"revision":2,"command":{"kind":"setWritingStyleOption","option":"removeDisfluencies","value":false}})");
  EXPECT_EQ(planned("", ""), "Um the colour of this damn printer is grey.");
  change(
      ControlOperation::applyPreferenceIntent,
      R"({"revision":3,"command":{"kind":"setAppOverride","application":{"platform":"macos","bundleId":"com.example.mail"},"style":"preserveCode"}})");
  EXPECT_EQ(planned("", ""), "um the color of this damn printer is gray");
}

// A template that applies by itself in the application the session names
// lays out a new message, and the planned action says what it did, with
// the plain text as the other version; a field with text in it is no new
// message.
TEST_F(PlannedTextTest, AnAutomaticTemplateLaysOutANewMessage) {
  using client::operations::ControlOperation;
  auto target = client::control::ControlClient::target(ControlOperation::saveTemplates);
  ASSERT_TRUE(target);
  const std::string library =
      R"({"revision":0,"templates":[{"templateId":"0b5f6f4e-8c1d-4c55-9a47-2d8b1f6f2a10","name":"Email",)"
      R"("traits":["greetingOwnLine","signOffOwnLine"],"headings":[],"alwaysInclude":[],"wording":"normal",)"
      R"("automaticIn":["COM.example.mail"]}],"learned":[],"switches":[]})";
  ASSERT_TRUE(run(*runtime_, member_.client->perform(ControlOperation::saveTemplates, *target, library)));
  heard_ = "hi sam thanks for the report see you tomorrow best wishes ann";
  EXPECT_EQ(planned("", ""), "Hi Sam,\n\nThanks for the report see you tomorrow.\n\nBest wishes,\nAnn");
  for (const auto* part :
       {R"("template":{"templateId":"0b5f6f4e-8c1d-4c55-9a47-2d8b1f6f2a10","name":"Email","how":"automatic",)",
        R"("inserted":"formatted","alternative":"Hi Sam thanks for the report see you tomorrow best wishes ann.",)",
        R"("missingSections":[],"signOff":"none"})"}) {
    EXPECT_NE(last_plan_.find(part), std::string::npos) << part << "\n" << last_plan_;
  }
  EXPECT_EQ(planned("Hello. ", ""), "Hi Sam thanks for the report see you tomorrow best wishes ann.");
  EXPECT_EQ(last_plan_.find(R"("template")"), std::string::npos) << last_plan_;
}

// The preview of a template a person is shaping is laid out by the draft
// the session start carries, whatever templates are stored; it is no
// stored template, so the plan tells of none.
TEST_F(PlannedTextTest, ATemplatesPreviewIsLaidOutByTheDraftTheSessionStartCarries) {
  heard_ = "Three things. First, the budget is late. Second, the venue is booked.";
  formats_ = true;
  const std::string draft =
      R"({"alwaysInclude":[],"headings":[],"name":"Notes","traits":["numberedPoints"],"wording":"normal"})";
  EXPECT_EQ(planned("", "", draft), "Three things.\n\n1. The budget is late.\n2. The venue is booked.");
  EXPECT_EQ(last_plan_.find(R"("template")"), std::string::npos) << last_plan_;
  EXPECT_EQ(planned("", ""), "Three things. First, the budget is late. Second, the venue is booked.");
}

}  // namespace
}  // namespace velunor::service::testing
