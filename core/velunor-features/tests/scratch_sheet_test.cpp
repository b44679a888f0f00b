#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/features/scratch/scratch_host.hpp"

namespace velunor::features::scratch {
namespace {

using Kind = ScratchEffect::Kind;

ScratchInput dictated(std::string text) { return {ScratchInput::Dictated{std::move(text)}}; }
ScratchInput intent(ScratchIntent value) { return {value}; }

TEST(ScratchModel, DictationsJoinWithOneSpaceAndNothingElseChangesThem) {
  struct Row {
    const char* what;
    std::vector<ScratchInput> inputs;
    std::optional<std::string> text;
  };
  std::vector<Row> rows;
  rows.push_back({"Hello then world", {dictated("Hello"), dictated("world")}, "Hello world"});
  rows.push_back({"an empty dictation", {dictated("Hello"), dictated("")}, "Hello"});
  rows.push_back({"only an empty dictation", {dictated("")}, std::nullopt});
  rows.push_back({"never trimmed", {dictated(" a "), dictated("b\n")}, " a  b\n"});
  rows.push_back({"a reset, then a new text", {dictated("old"), {ScratchInput::Reset{}}, dictated("new")}, "new"});
  rows.push_back({"clear, then a new text", {dictated("old"), intent(ScratchIntent::clear), dictated("new")}, "new"});
  for (auto& row : rows) {
    ScratchModel model;
    for (auto& input : row.inputs) EXPECT_EQ(model.reduce(std::move(input)), std::nullopt) << row.what;
    EXPECT_EQ(model.state().text, row.text) << row.what;
  }
}

TEST(ScratchModel, CopyAndShareCarryTheWholeTextAndNeedOne) {
  ScratchModel model;
  const auto empty = model.state();
  EXPECT_EQ(empty.label, "Dictated here");
  EXPECT_EQ(empty.note, "Not saved. It’s gone when you clear it or close Velunor.");
  EXPECT_TRUE(empty.controls.empty());
  EXPECT_EQ(model.reduce(intent(ScratchIntent::copy)), std::nullopt);
  EXPECT_EQ(model.reduce(intent(ScratchIntent::share)), std::nullopt);

  model.reduce(dictated("Hello"));
  model.reduce(dictated("world"));
  EXPECT_EQ(model.reduce(intent(ScratchIntent::copy)), (ScratchEffect{Kind::copy, "Hello world"}));
  EXPECT_EQ(model.reduce(intent(ScratchIntent::share)), (ScratchEffect{Kind::share, "Hello world"}));
  EXPECT_EQ(model.state().controls, (std::vector<generated::ScratchControl>{
                                        {"scratch.copy", "Copy", ScratchIntent::copy},
                                        {"scratch.share", "Share", ScratchIntent::share},
                                        {"scratch.clear", "Clear", ScratchIntent::clear},
                                    }));
  EXPECT_EQ(model.reduce(intent(ScratchIntent::clear)), std::nullopt);
  EXPECT_EQ(model.state(), empty);
}

// The sheet: each text it was handed, as "copy Hello", in order.
class RecordingShare final : public ScratchShare {
 public:
  std::string debug_form() const override { return "RecordingShare"; }
  void copy(const std::string& text) override { add("copy " + text); }
  void share(const std::string& text) override { add("share " + text); }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    seen_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::string> calls_;
};

class ScratchHostTest : public testing::ScreenTest {};

TEST_F(ScratchHostTest, JobsRunInOrderWithTheTextTheyCaptured) {
  auto share = std::make_shared<RecordingShare>();
  auto host = ScratchHost::spawn(runtime_->handle(), share, context_.subscribe());
  auto observer = observe_with(host);
  host.send(intent(ScratchIntent::copy));  // no text: no job
  host.send(dictated("Hello"));
  host.send(intent(ScratchIntent::copy));
  host.send(intent(ScratchIntent::clear));
  host.send(dictated("world"));
  host.send(intent(ScratchIntent::share));
  EXPECT_EQ(share->wait_for(2), (std::vector<std::string>{"copy Hello", "share world"}));
  ASSERT_TRUE(observer->wait_for(4));
  EXPECT_EQ(host.state().text, "world");
  EXPECT_EQ(observer->revisions(), (std::vector<std::uint64_t>{1, 2, 3, 4})) << "one per change";
}

}  // namespace
}  // namespace velunor::features::scratch
