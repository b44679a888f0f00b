#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/control/contract_query.hpp"
#include "velunor/client/control/preferences_write_back.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/generated/preference_updates.hpp"

namespace velunor::client::control {
using operations::ControlOperation;
using request_body::validated;

namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using error::ClientError;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs_of(const OwnedQuery& query) {
  Pairs out;
  for (const auto& [key, value] : query) out.emplace_back(std::string(key), value);
  return out;
}

snapshots::PolicyClientMetadata metadata(generated::Platform platform, std::uint64_t protocol_version) {
  auto version = generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.4.0-beta.2"));
  return *snapshots::PolicyClientMetadata::make(std::move(*version), platform, protocol_version);
}

TEST(ContractQuery, SelectionAndMetadataQueriesInTheirOrder) {
  EXPECT_EQ(pairs_of(selected_query(false)), (Pairs{{"contract", "api-policy-2"}}));
  EXPECT_EQ(pairs_of(selected_query(true)), (Pairs{{"contract", "api-policy-2"}, {"writingTonePresets", "1"}}));

  EXPECT_EQ(pairs_of(metadata_query({"contract", "api-policy-1"}, metadata(generated::Platform::macos, 7), false)),
            (Pairs{{"contract", "api-policy-1"},
                   {"agentVersion", "1.4.0-beta.2"},
                   {"platform", "macos"},
                   {"protocolVersion", "7"}}));
  EXPECT_EQ(pairs_of(metadata_query({"zz", "first"}, metadata(generated::Platform::ios, 255), true)),
            (Pairs{{"zz", "first"},
                   {"agentVersion", "1.4.0-beta.2"},
                   {"platform", "ios"},
                   {"protocolVersion", "255"},
                   {"writingTonePresets", "1"}}));
  EXPECT_EQ(metadata_query({"contract", "x"}, metadata(generated::Platform::windows, 1), false)[2].second, "windows");

  const protocol::proof::RequestTarget::QueryPair given[] = {{"q", "a b"}, {"cursor", ""}};
  const auto query = owned(given);
  EXPECT_EQ(pairs_of(query), (Pairs{{"q", "a b"}, {"cursor", ""}}));
  const auto views = borrowed(query);
  ASSERT_EQ(views.size(), 2U);
  EXPECT_EQ(views[0].second.data(), query[0].second.data()) << "borrowed, not copied";
}

TEST(ContractQuery, PossessionOnlyForTheExactString) {
  const auto possession = protocol::json::JsonValue::string("possession");
  const auto accepted = protocol::json::JsonValue::string("accepted");
  const auto number = protocol::json::JsonValue::integer(1);
  EXPECT_TRUE(accepts_possession(&possession));
  EXPECT_FALSE(accepts_possession(&accepted));
  EXPECT_FALSE(accepts_possession(&number));
  EXPECT_FALSE(accepts_possession(nullptr));
  EXPECT_FALSE(accepts_possession(endpoint(ControlOperation::submitDictationTraces).keyboard_proof()));
}

TEST(PreferencesWriteBack, BelievesOnlyTheNextRevision) {
  struct Case {
    std::string body;
    std::int64_t expected_revision;
    bool saved;
  };
  const std::vector<Case> cases = {
      {samples::preferences(42), 41, true},
      {samples::preferences(41), 41, false},
      {samples::preferences(43), 41, false},
      {"not json", 41, false},
      {R"({"revision":42})", 41, false},
      // The stored revision must be at least 1.
      {samples::preferences(0), -1, false},
      {samples::preferences(1), 0, true},
      {samples::preferences(9007199254740991), 9007199254740990, true},
      {samples::preferences(0), std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const auto& c : cases) {
    const auto saved = saved_platform(c.body, c.expected_revision, ControlOperation::applyPreferenceIntent);
    if (c.saved) {
      ASSERT_TRUE(saved) << c.body;
      EXPECT_EQ(saved->revision().value(), c.expected_revision + 1);
    } else {
      EXPECT_EQ(saved, std::unexpected(ClientError::indeterminate(ControlOperation::applyPreferenceIntent)))
          << c.body << " after " << c.expected_revision;
    }
  }
  EXPECT_EQ(saved_platform("{}", 1, ControlOperation::updatePreferences),
            std::unexpected(ClientError::indeterminate(ControlOperation::updatePreferences)));
}

// A wire type of this test only, whose value can be built past its own
// limit, as a value made without its validating constructor would be.
struct Label {
  std::string text;
  std::optional<std::int64_t> rank;

  static std::expected<Label, protocol::runtime::DecodeError> decode(const protocol::json::JsonValue& value,
                                                                     const protocol::json::DataPath& path,
                                                                     const protocol::runtime::Context&) {
    const auto refused = std::unexpected(
        protocol::runtime::DecodeError(protocol::json::SchemaViolation::at(path, protocol::json::Issue::InvalidType)));
    const auto* text = value.get("text");
    if (text == nullptr || !text->text() || text->text()->size() > 8) return refused;
    Label label{*text->text(), std::nullopt};
    if (const auto* rank = value.get("rank")) {
      if (rank->if_integer() == nullptr) return refused;
      label.rank = *rank->if_integer();
    }
    return label;
  }
  protocol::json::JsonValue canonical_json() const {
    std::optional<protocol::json::JsonValue> ranked;
    if (rank) ranked = protocol::json::JsonValue::integer(*rank);
    return protocol::json::JsonValue::ordered({{"text", protocol::json::JsonValue::string(text)}, {"rank", ranked}});
  }
  protocol::json::JsonValue decoded_json() const { return canonical_json(); }
  friend bool operator==(const Label&, const Label&) = default;
};

TEST(RequestValidation, OnlyValuesThatSurviveTheirOwnSchemaBecomeBodies) {
  EXPECT_EQ(validated(Label{"pinned", 3}), R"({"text":"pinned","rank":3})");
  EXPECT_EQ(validated(Label{"pinned", std::nullopt}), R"({"text":"pinned"})") << "absent optionals are left out";
  EXPECT_EQ(validated(Label{"nine char", 3}), std::unexpected(ClientError::local(error::LocalFailure::invalidInput)));

  // A generated request made by its constructor gives exactly its bytes, the
  // same every time.
  const std::optional<generated::Locale> no_locale;
  const std::optional<generated::WritingStyle> no_style;
  const std::optional<std::vector<generated::UpdatePreferencesRequestAppsElement>> no_apps;
  const std::optional<generated::Profession> no_profession;
  const std::optional<bool> no_word_list;
  auto request = generated::UpdatePreferencesRequest::make(*generated::PreferenceRevision::make(7), no_locale, no_style,
                                                           generated::AppStyle::casual, true, no_apps, no_profession,
                                                           no_word_list);
  ASSERT_TRUE(request);
  const auto first = validated(*request);
  EXPECT_EQ(first, R"({"revision":7,"defaultStyle":"casual","contextEnabled":true})");
  EXPECT_EQ(validated(*request), first);
}

}  // namespace
}  // namespace velunor::client::control
