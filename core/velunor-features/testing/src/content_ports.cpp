// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/testing/content_ports.hpp"

#include <numeric>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::testing {

namespace {

struct NoticeScreen {
  using Input = service::ServiceInput;
  using State = std::size_t;

  void input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
    told->add(std::move(input));
    ++count;
  }
  State state(const context::ContextFacts&) const { return count; }

  std::shared_ptr<Recorded<service::ServiceInput>> told;
  std::size_t count = 0;
};

}  // namespace

std::string GroupingFormatter::integer(std::int64_t value) {
  std::string digits =
      std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

std::string GroupingFormatter::date(std::int64_t epoch_milliseconds, ports::DateStyle style) {
  return "date " + std::to_string(epoch_milliseconds) + " " + std::to_string(static_cast<int>(style));
}

std::vector<std::uint32_t> GroupingFormatter::order(const std::vector<std::string>& texts, ports::Collation) {
  std::vector<std::uint32_t> positions(texts.size());
  std::iota(positions.begin(), positions.end(), 0u);
  return positions;
}

boost::asio::awaitable<std::optional<std::string>> HeldEmailSource::account_email() const {
  auto answered = co_await answers.call();
  if (!answered) co_return std::nullopt;
  co_return std::move(*answered);
}

void ScriptedIdentity::set(client::signer::IdentityState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

boost::asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>>
ScriptedIdentity::access_token() {
  co_return std::unexpected(client::error::IdentityFailure::signedOut);
}

boost::asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>>
ScriptedIdentity::refreshed_access_token() {
  co_return std::unexpected(client::error::IdentityFailure::signedOut);
}

boost::asio::awaitable<client::signer::IdentityState> ScriptedIdentity::state() {
  client::signer::IdentityState state;
  {
    std::lock_guard lock(mutex_);
    state = state_;
  }
  asked.add(state);
  co_return state;
}

boost::asio::awaitable<std::expected<void, client::error::IdentityFailure>> ScriptedIdentity::sign_out() {
  co_return std::expected<void, client::error::IdentityFailure>();
}

std::shared_ptr<NoticeRecorder> NoticeRecorder::spawn(const async::RuntimeHandle& runtime,
                                                      const context::AppContext& context) {
  auto recorder = std::make_shared<NoticeRecorder>();
  auto host = screen::ScreenHost<NoticeScreen>::spawn(runtime, NoticeScreen{recorder->told_}, context.subscribe());
  recorder->link_.emplace(service::ServiceLink::to(host.inbox()));
  return recorder;
}

}  // namespace velunor::features::testing
