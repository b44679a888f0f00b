#pragma once

#include <memory>

#include "velunor/ffi/harness/test_objects.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

namespace velunor::ffi::testing {

// The session test library's scripted server behind the boundary's object.
class BoundaryDictationServer final : public harness::TestDictationServerObject {
 public:
  BoundaryDictationServer() : server_(session::testing::TestDictationServer::make()) {}

  std::expected<void, generated::TestLiveError> emit(std::vector<std::uint8_t> canonical) override;
  std::expected<void, generated::TestLiveError> fail(generated::TestLiveFailure failure) override;
  void hold(std::optional<protocol::generated::Preferences> preferences,
            std::optional<async::Duration> confirmed_ago) override;
  void admit() override;
  void set_immediate(bool immediate) override;
  void set_open_failure(std::optional<generated::TestLiveFailure> failure) override;

  std::uint32_t opened_count() override;
  std::uint32_t evidence_reads() override;
  std::vector<std::uint8_t> sent_audio() override;
  std::uint32_t audio_frames() override;
  std::uint32_t audio_ended() override;
  std::uint32_t cancelled() override;
  std::uint32_t aborted() override;
  std::vector<std::string> started() override;
  std::vector<protocol::generated::ActionResult> action_results() override;

  std::shared_ptr<session::ports::LiveSessionOpening> opening() const override;
  std::shared_ptr<session::ports::SessionAccount> account() const override;

  const std::shared_ptr<session::testing::TestDictationServer>& server() const noexcept { return server_; }

 private:
  std::shared_ptr<session::testing::TestDictationServer> server_;
};

}  // namespace velunor::ffi::testing
