#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velunor/features/scratch/scratch_host.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens {

// A scratch sheet as the shell holds it; its text goes when the shell lets
// go of it. Every method may be called from any thread; `send` and
// `dictated` only queue their input.
class ScratchScreen {
 public:
  static std::shared_ptr<ScratchScreen> spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                              std::shared_ptr<generated::ScratchSheet> sheet);

  void send(features::scratch::ScratchIntent intent) const { host_->send({intent}); }
  void dictated(std::string text) const { host_->send({features::scratch::ScratchInput::Dictated{std::move(text)}}); }
  features::scratch::ScratchState state() const { return host_->state(); }
  std::uint64_t revision() const { return host_->revision(); }
  void observe(std::shared_ptr<generated::ScreenObserver> observer) const;

  // The account signed out: the text goes.
  void reset() const { host_->send({features::scratch::ScratchInput::Reset{}}); }

 private:
  explicit ScratchScreen(std::shared_ptr<const features::scratch::ScratchHost> host) : host_(std::move(host)) {}
  std::shared_ptr<const features::scratch::ScratchHost> host_;
};

}  // namespace velunor::ffi::screens
