#pragma once

#include <string>
#include <utility>
#include <vector>

#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/generated/library_screens.hpp"

// Every user-facing text of a content screen's state, plain, in the order
// the state holds them; empty texts are still there. Announcements, ids,
// intents and flags are never listed.
namespace velunor::ffi::testing::screens::visible {

std::vector<std::string> home_strings(const features::generated::HomeState& state);
std::vector<std::string> account(const features::generated::AccountState& state);
std::vector<std::string> problem_report(const features::generated::ProblemReportState& state);
std::vector<std::string> dictionary(const features::generated::DictionaryState& state);
std::vector<std::string> snippets(const features::generated::SnippetsState& state);
std::vector<std::string> templates(const features::generated::TemplatesState& state);

// The service banner's line ("banner " + the sentence, then its control)
// and its texts; both empty without a sentence.
struct ServiceText {
  std::vector<std::string> lines;
  std::vector<std::string> strings;
};
ServiceText service(const features::generated::ServiceState& state);

}  // namespace velunor::ffi::testing::screens::visible
