#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velunor/features/links/links.hpp"

namespace velunor::features::links {
namespace {

TEST(WebPages, OnlyPlainHttpsAddressesPass) {
  struct Row {
    std::string text;
    bool accepted;
  };
  const Row rows[] = {
      {"https://example.com", true},
      {"https://example.com/", true},
      {"https://help.example-2.com/Docs/a_b~c.d-e/9", true},
      {"https://Example.com", false},        // upper-case host letter
      {"https://example.com:443/", false},   // port
      {"https://user@example.com/", false},  // user info
      {"https://example.com/a?b=c", false},  // query
      {"https://example.com/a#top", false},  // fragment
      {"https://example.com/a%20b", false},  // percent escape
      {"http://example.com/", false},        // another scheme
      {"HTTPS://example.com/", false},
      {"https://", false},
      {"https://localhost/", false},     // a single label
      {"https://example..com/", false},  // an empty label
      {"https://.example.com/", false},
      {"https://example.com./", false},        // a trailing dot
      {"https://ex\xc3\xa4mple.com/", false},  // non-ASCII host
      {"https://example.com/\xc3\xa4", false},
      {" https://example.com", false},
  };
  for (const Row& row : rows) {
    const auto page = WebPage::checked(row.text);
    EXPECT_EQ(page.has_value(), row.accepted) << row.text;
    if (page) {
      EXPECT_EQ(page->text(), row.text);  // kept exactly as given
    }
  }
}

TEST(WebPages, ARejectedLinkIsAbsentAndTheOthersStay) {
  const Links links = Links::checked("ftp://example.com/account", "https://example.com/privacy", std::nullopt)
                          .with_terms("https://example.com/terms");
  EXPECT_EQ(links.manage_account, std::nullopt);
  ASSERT_TRUE(links.privacy_notice);
  EXPECT_EQ(links.privacy_notice->text(), "https://example.com/privacy");
  EXPECT_EQ(links.compatibility, std::nullopt);
  ASSERT_TRUE(links.terms);
  EXPECT_EQ(links.with_terms("https://example.com/terms?x").terms, std::nullopt);
  EXPECT_EQ(Links::checked(std::nullopt, std::nullopt, std::nullopt).terms, std::nullopt);
}

}  // namespace
}  // namespace velunor::features::links
