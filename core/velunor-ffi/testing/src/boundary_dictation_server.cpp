// The scripted dictation server as the boundary's test object: the failures
// and errors the harness names map onto the session test library's own.
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/ffi/testing/boundary_dictation_server.hpp"

namespace velunor::ffi::testing {

namespace {

namespace st = session::testing;
namespace gen = generated;

st::TestLiveFailure scripted(gen::TestLiveFailure failure) {
  return std::visit(
      [](auto&& chosen) -> st::TestLiveFailure {
        using Case = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Case, gen::TestLiveFailure::disconnected>) {
          return {st::TestLiveFailure::Disconnected{}};
        } else if constexpr (std::is_same_v<Case, gen::TestLiveFailure::outcomeUnknown>) {
          return {st::TestLiveFailure::OutcomeUnknown{std::move(chosen.action_id)}};
        } else if constexpr (std::is_same_v<Case, gen::TestLiveFailure::transportUnavailable>) {
          return {st::TestLiveFailure::TransportUnavailable{}};
        } else if constexpr (std::is_same_v<Case, gen::TestLiveFailure::session>) {
          return {st::TestLiveFailure::Session{std::move(chosen.failure)}};
        } else {
          static_assert(std::is_same_v<Case, gen::TestLiveFailure::cancelled>);
          return {st::TestLiveFailure::Cancelled{}};
        }
      },
      std::move(failure.value));
}

gen::TestLiveError boundary_error(st::TestLiveError error) {
  return error == st::TestLiveError::NoSession ? gen::TestLiveError::NoSession : gen::TestLiveError::Undecodable;
}

std::expected<void, gen::TestLiveError> boundary_outcome(std::expected<void, st::TestLiveError> outcome) {
  if (!outcome) return std::unexpected(boundary_error(outcome.error()));
  return {};
}

}  // namespace

std::expected<void, gen::TestLiveError> BoundaryDictationServer::emit(std::vector<std::uint8_t> canonical) {
  const std::string_view json(reinterpret_cast<const char*>(canonical.data()), canonical.size());
  return boundary_outcome(server_->emit(json));
}

std::expected<void, gen::TestLiveError> BoundaryDictationServer::fail(gen::TestLiveFailure failure) {
  return boundary_outcome(server_->fail(scripted(std::move(failure))));
}

void BoundaryDictationServer::hold(std::optional<protocol::generated::Preferences> preferences,
                                   std::optional<async::Duration> confirmed_ago) {
  server_->hold(std::move(preferences), confirmed_ago);
}

void BoundaryDictationServer::admit() { server_->admit(); }
void BoundaryDictationServer::set_immediate(bool immediate) { server_->set_immediate(immediate); }

void BoundaryDictationServer::set_open_failure(std::optional<gen::TestLiveFailure> failure) {
  if (!failure) {
    server_->set_open_failure(std::nullopt);
    return;
  }
  server_->set_open_failure(scripted(std::move(*failure)));
}

std::uint32_t BoundaryDictationServer::opened_count() { return server_->opened_count(); }
std::uint32_t BoundaryDictationServer::evidence_reads() { return server_->evidence_reads(); }
std::vector<std::uint8_t> BoundaryDictationServer::sent_audio() { return server_->sent_audio(); }
std::uint32_t BoundaryDictationServer::audio_frames() { return server_->audio_frames(); }
std::uint32_t BoundaryDictationServer::audio_ended() { return server_->audio_ended(); }
std::uint32_t BoundaryDictationServer::cancelled() { return server_->cancelled(); }
std::uint32_t BoundaryDictationServer::aborted() { return server_->aborted(); }
std::vector<std::string> BoundaryDictationServer::started() { return server_->started(); }

std::vector<protocol::generated::ActionResult> BoundaryDictationServer::action_results() {
  return server_->action_results();
}

std::shared_ptr<session::ports::LiveSessionOpening> BoundaryDictationServer::opening() const { return server_; }
std::shared_ptr<session::ports::SessionAccount> BoundaryDictationServer::account() const { return server_; }

}  // namespace velunor::ffi::testing
