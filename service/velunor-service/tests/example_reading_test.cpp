// What the service reads from an example: the layout it shows, never more
// than a reading may hold.

#include <gtest/gtest.h>

#include <string>

#include "api/example_reading.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::service::api::example_reading {
namespace {

std::string reading_of(std::string_view text) { return protocol::json::canonical::serialize(read(text)); }

TEST(ExampleReading, ReadsTheLayoutAnExampleShows) {
  const struct {
    const char* name;
    std::string text;
    const char* reading;
  } cases[] = {
      {"a letter with a greeting, headings, bullets and a signature",
       "Hi Sam,\n\nThanks for the call today.\n\nNext steps:\n- book the room\n- send the agenda\n\n"
       "Kind regards,\nAlex Smith\nTeam lead\n+1 555 0100\nwww.example.org",
       R"({"traits":["greetingOwnLine","shortParagraphs","actionsAsBullets","signOffOwnLine"],)"
       R"("headings":["Next steps"],"lines":["Alex Smith","Team lead","+1 555 0100"]})"},
      {"numbered points under markdown headings, CRLF lines",
       "# Findings\r\n1. The pump fails\r\n2) The seal leaks\r\n\r\n## Plan\r\nReplace both.",
       R"({"traits":["shortParagraphs","numberedPoints"],"headings":["Findings","Plan"],"lines":[]})"},
      {"a greeting that runs into its sentence is no greeting line",
       "Hello team the build is green again and we ship on Friday", R"({"traits":[],"headings":[],"lines":[]})"},
      {"one long paragraph is not short paragraphs", "Dear Jo,\n\n" + std::string(301, 'x') + "\n\nThanks",
       R"({"traits":["greetingOwnLine","signOffOwnLine"],"headings":[],"lines":[]})"},
      {"a colon line too long for a heading",
       "This line is a sentence that goes on far too long to be a heading:\nmore",
       R"({"traits":[],"headings":[],"lines":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reading_of(c.text), c.reading);
  }
}

TEST(ExampleReading, KeepsWithinTheReadingsLimits) {
  std::string text;
  for (int i = 0; i < 14; ++i) text += "Part " + std::to_string(i % 13) + ":\ntext\n";
  text += "Best\n" + std::string(121, 'n') + "\nOne\nTwo\nThree\nFour";
  const auto value = read(text);
  // The thirteenth distinct heading and the line over 120 characters are
  // left out; the repeated heading counts once.
  EXPECT_EQ(protocol::json::canonical::serialize(*value.get("headings")),
            R"(["Part 0","Part 1","Part 2","Part 3","Part 4","Part 5","Part 6","Part 7","Part 8","Part 9",)"
            R"("Part 10","Part 11"])");
  EXPECT_EQ(protocol::json::canonical::serialize(*value.get("lines")), R"(["One","Two","Three"])");
  EXPECT_TRUE(protocol::generated::TemplateExampleReading::decode(value, {}, {}));
}

}  // namespace
}  // namespace velunor::service::api::example_reading
