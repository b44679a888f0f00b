// The setup example document: the facts it must give and the rules each is
// read by.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/testing/setup/setup_fixture.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::features::setup::catalogue_document_test {

using catalogue::SetupFixture;

constexpr std::string_view kDocument = R"({
  "address": "a@example.org", "partialCode": "12", "wholeCode": "123456",
  "thisDevice": {"name": "Desk", "chip": "C1", "system": "S1"},
  "thisPhone": {"name": "Phone", "chip": "C2", "system": "S2"},
  "deviceId": "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f",
  "noChip": {"name": "Old", "chip": null, "system": "S3"},
  "atLaunch": {"name": "Waiting", "chip": "C4", "system": "S4"},
  "deviceLimit": 3, "practice": {"words": 7, "seconds": 4}, "contextRevision": 9,
  "extra": [1]
})";

std::string replaced(std::string_view from, std::string_view to) {
  return features::testing::catalogue_documents::replaced(kDocument, from, to);
}

// The document with one member renamed, so that it is missing.
std::string without(std::string_view name) {
  const std::string quoted = "\"" + std::string(name) + "\":";
  return replaced(quoted, "\"_" + std::string(name) + "\":");
}

TEST(SetupCatalogueDocument, RefusesEachMissingMemberAndEachBrokenRule) {
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  std::vector<Case> cases{
      {"the small document, with members nobody reads", std::string(kDocument), true},
      {"the realistic document", features::testing::catalogue_documents::read("setup.json"), true},
      {"an empty address and an empty partial code",
       replaced(R"("address": "a@example.org", "partialCode": "12")", R"("address": "", "partialCode": "")"), true},
      {"a device whose chip is null", replaced(R"("chip": "C1")", R"("chip": null)"), true},
      {"a device without a chip", replaced(R"("chip": "C1", )", ""), false},
      {"a device without a system", replaced(R"(, "system": "S1")", ""), false},
      {"a device without a name", replaced(R"("name": "Desk", )", ""), false},
      {"a device named by a number", replaced(R"("name": "Desk")", R"("name": 1)"), false},
      {"a device that is no object", replaced(R"({"name": "Phone", "chip": "C2", "system": "S2"})", R"("Phone")"),
       false},
      {"a system of another kind", replaced(R"("system": "S1")", R"("system": 15)"), true},
      {"practice seconds of -1", replaced(R"("seconds": 4)", R"("seconds": -1)"), false},
      {"practice seconds of 0", replaced(R"("seconds": 4)", R"("seconds": 0)"), true},
      {"practice words at the 32-bit limit", replaced(R"("words": 7)", R"("words": 4294967295)"), true},
      {"practice words one past the 32-bit limit", replaced(R"("words": 7)", R"("words": 4294967296)"), false},
      {"negative practice words", replaced(R"("words": 7)", R"("words": -1)"), false},
      {"practice seconds as a fraction", replaced(R"("seconds": 4)", R"("seconds": 4.0)"), false},
      {"practice that is no object", replaced(R"({"words": 7, "seconds": 4})", "7"), false},
      {"an undecodable device id", replaced(R"("3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f")", R"("")"), false},
      {"a device id that is a number", replaced(R"("3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f")", "7"), false},
      {"a device limit as text", replaced(R"("deviceLimit": 3)", R"("deviceLimit": "3")"), false},
      {"a revision as a fraction", replaced(R"("contextRevision": 9)", R"("contextRevision": 9.5)"), false},
      {"a whole code that is a number", replaced(R"("wholeCode": "123456")", R"("wholeCode": 123456)"), false},
      {"not JSON", "{", false},
      {"no object", "[]", false},
  };
  for (const auto* member : {"address", "partialCode", "wholeCode", "thisDevice", "thisPhone", "deviceId", "noChip",
                             "atLaunch", "deviceLimit", "practice", "words", "seconds", "contextRevision"}) {
    cases.push_back({std::string("without ") + member, without(member), false});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(SetupFixture::parse(c.text).has_value(), c.accepted) << c.name << "\n" << c.text;
  }
}

TEST(SetupCatalogueDocument, KeepsTheFactsAsTheDocumentGivesThem) {
  const auto parsed = SetupFixture::parse(replaced(R"("system": "S1")", R"("system": {"text": "S1"})"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->address, "a@example.org");
  EXPECT_EQ(parsed->partial_code, "12");
  EXPECT_EQ(parsed->whole_code, "123456");
  EXPECT_EQ(parsed->this_device, (generated::ThisDevice{"Desk", "C1", std::nullopt}));
  EXPECT_EQ(parsed->this_phone, (generated::ThisDevice{"Phone", "C2", "S2"}));
  EXPECT_EQ(parsed->no_chip, (generated::ThisDevice{"Old", std::nullopt, "S3"}));
  EXPECT_EQ(parsed->at_launch, (generated::ThisDevice{"Waiting", "C4", "S4"}));
  EXPECT_EQ(parsed->device_id, u"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f");
  EXPECT_EQ(parsed->device_limit, 3);
  EXPECT_EQ(parsed->practice_words, 7U);
  EXPECT_EQ(parsed->practice_seconds, 4);
  EXPECT_EQ(parsed->context_revision, 9);
}

TEST(SetupCatalogueDocument, ReadsOneDeviceByName) {
  auto document = protocol::json::scanner::parse(kDocument);
  ASSERT_TRUE(document);
  EXPECT_EQ(catalogue::device(*document, "noChip"), (generated::ThisDevice{"Old", std::nullopt, "S3"}));
  EXPECT_FALSE(catalogue::device(*document, "absent"));
  EXPECT_FALSE(catalogue::device(*document, "deviceLimit"));
}

}  // namespace velunor::features::setup::catalogue_document_test
