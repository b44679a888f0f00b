#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "velunor/service/http/websocket.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/store/database.hpp"

namespace velunor::service::live {

struct LiveOptions {
  // The embedded recogniser when empty.
  recognition::RecogniserFactory recognisers;
  // Makes one recogniser at start, so that its model loads before the first
  // dictation (always so for the embedded recogniser).
  bool load_ahead = false;
  std::size_t decoders = default_decoder_count();
  // The clock by which the decoders tell whether they are behind the
  // speakers.
  DecoderPool::Clock decoder_clock = [] { return std::chrono::steady_clock::now(); };
  // How long the client may take to send its hello, to start its session,
  // and at most between two of its messages while it dictates or while the
  // server waits for its action result.
  std::chrono::milliseconds hello_time{10'000};
  std::chrono::milliseconds start_time{10'000};
  std::chrono::milliseconds quiet_time{20'000};
  // How often a session whose recogniser is still at work on the final
  // words tells the client again what was heard so far.
  std::chrono::milliseconds still_finishing_time{1'000};
};

// The live dictation channel of the service: each upgraded connection of an
// authorised device becomes one session, which answers the hello, accepts
// the session start, streams the audio frames into a recogniser, sends the
// partial and final transcripts, plans the text and ends once the client
// reports the action's result. Every breach of the protocol closes the
// connection with the protocol's close code.
class LiveChannel {
 public:
  LiveChannel(LiveOptions options, store::Database& db, log::Log log);
  ~LiveChannel();

  // The session of one upgraded connection of the user's device.
  std::shared_ptr<http::WebSocketSession> open(std::string user_id, std::string device_id);

  DecoderPool& decoders() noexcept;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace velunor::service::live
