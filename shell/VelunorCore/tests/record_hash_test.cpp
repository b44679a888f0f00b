// The sample family's records and enums hash as they compare: field by
// field, so equal values hash equally and a change in any one field (or
// case) changes the hash, and they key hashed containers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "VelunorCore/generated/sample_more_converters.hpp"
#include "record_hashes.hpp"

namespace VelunorCore {
namespace {

using testing::expectHashFollowsFields;

Scalars scalars() { return Scalars{true, 1, 2, 3, 4, -5, -6, 0.5f, 1.5, "label", {7, 8}, 2.25}; }

template <typename F>
Scalars scalarsWith(F change) {
  auto value = scalars();
  change(value);
  return value;
}

TEST(RecordHashes, ScalarsHashFieldByField) {
  expectHashFollowsFields<Scalars>(scalars(), {
                                                  {"flag", scalarsWith([](Scalars& s) { s.flag = false; })},
                                                  {"tiny", scalarsWith([](Scalars& s) { s.tiny = 9; })},
                                                  {"small", scalarsWith([](Scalars& s) { s.small = 9; })},
                                                  {"medium", scalarsWith([](Scalars& s) { s.medium = 9; })},
                                                  {"large", scalarsWith([](Scalars& s) { s.large = 9; })},
                                                  {"signedMedium", scalarsWith([](Scalars& s) { s.signedMedium = 9; })},
                                                  {"signedLarge", scalarsWith([](Scalars& s) { s.signedLarge = 9; })},
                                                  {"single", scalarsWith([](Scalars& s) { s.single = 0.75f; })},
                                                  {"double", scalarsWith([](Scalars& s) { s.double_ = 2.5; })},
                                                  {"label", scalarsWith([](Scalars& s) { s.label = "other"; })},
                                                  {"blob", scalarsWith([](Scalars& s) { s.blob.push_back(0); })},
                                                  {"elapsed", scalarsWith([](Scalars& s) { s.elapsed = 3.0; })},
                                              });
}

TEST(RecordHashes, OptionalsSequencesAndNestedRecords) {
  expectHashFollowsFields<Optionals>(
      Optionals{"a", 1, std::vector<std::string>{"x"}, scalars()},
      {
          {"label absent", Optionals{std::nullopt, 1, std::vector<std::string>{"x"}, scalars()}},
          {"count", Optionals{"a", 2, std::vector<std::string>{"x"}, scalars()}},
          {"names", Optionals{"a", 1, std::vector<std::string>{"x", ""}, scalars()}},
          {"scalars inside",
           Optionals{"a", 1, std::vector<std::string>{"x"}, scalarsWith([](Scalars& s) { s.tiny = 0; })}},
      });
  const Sequences sequences{{"a", "b"}, {1, 2}, {true, std::nullopt}, {{1}, {2, 3}}, {Fieldless::first}};
  expectHashFollowsFields<Sequences>(
      sequences,
      {
          {"labels order", Sequences{{"b", "a"}, {1, 2}, {true, std::nullopt}, {{1}, {2, 3}}, {Fieldless::first}}},
          {"numbers", Sequences{{"a", "b"}, {1}, {true, std::nullopt}, {{1}, {2, 3}}, {Fieldless::first}}},
          {"maybes", Sequences{{"a", "b"}, {1, 2}, {true, false}, {{1}, {2, 3}}, {Fieldless::first}}},
          {"nested split", Sequences{{"a", "b"}, {1, 2}, {true, std::nullopt}, {{1, 2}, {3}}, {Fieldless::first}}},
          {"kinds", Sequences{{"a", "b"}, {1, 2}, {true, std::nullopt}, {{1}, {2, 3}}, {Fieldless::third}}},
      });
  expectHashFollowsFields<MenuNode>(MenuNode{"root", {MenuNode{"leaf", {}}}},
                                    {
                                        {"title", MenuNode{"Root", {MenuNode{"leaf", {}}}}},
                                        {"child title", MenuNode{"root", {MenuNode{"leaf2", {}}}}},
                                        {"no child", MenuNode{"root", {}}},
                                    });
  expectHashFollowsFields<Holder>(Holder{{1, 2}, HandSignal::on, HandName::north, "id", {{3, 4}}},
                                  {
                                      {"span", Holder{{1, 3}, HandSignal::on, HandName::north, "id", {{3, 4}}}},
                                      {"signal", Holder{{1, 2}, HandSignal::off, HandName::north, "id", {{3, 4}}}},
                                      {"name", Holder{{1, 2}, HandSignal::on, HandName::south, "id", {{3, 4}}}},
                                      {"id", Holder{{1, 2}, HandSignal::on, HandName::north, std::nullopt, {{3, 4}}}},
                                      {"spans", Holder{{1, 2}, HandSignal::on, HandName::north, "id", {{4, 3}}}},
                                  });
}

TEST(RecordHashes, EnumsHashTheirCaseAndItsFields) {
  expectHashFollowsFields<Phase>(Phase{Phase::listening{3, "partial"}},
                                 {
                                     {"attempt", Phase{Phase::listening{4, "partial"}}},
                                     {"partial", Phase{Phase::listening{3, std::nullopt}}},
                                     {"case", Phase{Phase::idle{}}},
                                     {"other case", Phase{Phase::finished{scalars(), {}}}},
                                 });
  expectHashFollowsFields<Fieldless>(Fieldless::first, {{"second", Fieldless::second}, {"third", Fieldless::third}});
  expectHashFollowsFields<Outcome>(Outcome::applied, {{"timedOut", Outcome::timedOut}, {"default", Outcome::default_}});
  expectHashFollowsFields<Bundle>(
      Bundle{Phase{Phase::idle{}}, {MenuNode{"m", {}}}, Failure{Failure::tooLarge{2}}},
      {
          {"phase",
           Bundle{Phase{Phase::listening{0, std::nullopt}}, {MenuNode{"m", {}}}, Failure{Failure::tooLarge{2}}}},
          {"nodes", Bundle{Phase{Phase::idle{}}, {}, Failure{Failure::tooLarge{2}}}},
          {"failure", Bundle{Phase{Phase::idle{}}, {MenuNode{"m", {}}}, Failure{Failure::tooLarge{3}}}},
          {"no failure", Bundle{Phase{Phase::idle{}}, {MenuNode{"m", {}}}, std::nullopt}},
      });
}

TEST(RecordHashes, RecordsKeyHashedContainers) {
  std::unordered_set<Pair> pairs{Pair{1, "a"}, Pair{1, std::nullopt}, Pair{2, "a"}};
  EXPECT_EQ(pairs.size(), 3u);
  EXPECT_FALSE(pairs.insert(Pair{1, "a"}).second);
  EXPECT_TRUE(pairs.contains(Pair{2, "a"}));
  EXPECT_FALSE(pairs.contains(Pair{2, "b"}));
}

}  // namespace
}  // namespace VelunorCore
