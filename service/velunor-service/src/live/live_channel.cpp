#include "velunor/service/live/live_channel.hpp"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/generated/client_hello.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/platform_server_hello.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/live/close_frame_name.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::live {

namespace json = protocol::json;
namespace generated = protocol::generated;
namespace schema = protocol::runtime::schema;
using protocol::live::CloseFrameName;

namespace {

constexpr std::int64_t kProtocolVersion = 1;
constexpr std::string_view kServerVersion = "1.0.0";
constexpr std::int64_t kSamplesPerMs = 16;
constexpr std::array<std::string_view, 7> kCapabilities{"audioStreaming", "focusedElement", "readSelection",
                                                        "readSurroundingText", "insertText", "syntheticKeys",
                                                        "clipboard"};

std::string json_text(std::string_view text) { return json::canonical::serialize(json::JsonValue::string(text)); }

// How often a session still finishing says so.
constexpr std::chrono::milliseconds kStillFinishing{1000};

std::string text_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  return at != nullptr ? at->text().value_or("") : "";
}

std::optional<std::int64_t> integer_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  const auto* integer = at != nullptr ? at->if_integer() : nullptr;
  return integer != nullptr ? std::optional<std::int64_t>(*integer) : std::nullopt;
}

bool flag_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  const bool* flag = at != nullptr ? at->if_bool() : nullptr;
  return flag != nullptr && *flag;
}

std::int64_t units_of(std::string_view utf8) { return static_cast<std::int64_t>(protocol::text::utf16_length(utf8)); }

// A failure body built from its wire form; every form given here is valid.
generated::SessionFailure failure(std::string_view wire) {
  return *schema::decode_canonical<generated::SessionFailure>(wire);
}
generated::SessionFailure protocol_breach(std::string_view reason) {
  return failure(R"({"_tag":"InvalidProtocolMessage","reason":")" + std::string(reason) + R"("})");
}
generated::SessionFailure invalid_audio(std::string_view reason) {
  return failure(R"({"_tag":"InvalidAudio","reason":")" + std::string(reason) + R"("})");
}

// The close a failure ends the connection with: the protocol's own pair
// where it names one, otherwise a policy close whose reason names the
// failure the same way ("InvalidAudio.sequenceGap", "DictationTooLong").
std::pair<std::uint16_t, std::string> close_of(const generated::SessionFailure& failed) {
  const auto body = failed.canonical_json();
  std::string reason = text_at(body, {"_tag"});
  for (const auto* detail : {"reason", "field", "limit"}) {
    if (auto part = text_at(body, {detail}); !part.empty()) {
      reason += "." + part;
      break;
    }
  }
  for (const auto code : {std::uint16_t{1008}, std::uint16_t{1009}}) {
    if (protocol::live::from_frame(code, reason)) return {code, reason};
  }
  return {1008, reason};
}

std::pair<std::uint16_t, std::string> close_of(CloseFrameName name) {
  return {protocol::live::close_code(name), std::string(protocol::live::reason_text(name))};
}

}  // namespace

// What every session of the channel shares. Touched on the server's thread,
// except the pool, which is thread-safe.
struct LiveChannel::Shared {
  Shared(LiveOptions live_options, store::Database& database, log::Log service_log)
      : options(std::move(live_options)),
        db(database),
        log(std::move(service_log)),
        pool(options.recognisers ? options.recognisers : recognition::pocketsphinx_recognisers({}), options.decoders,
             options.decoder_clock) {
    // The speech model loads for seconds: ahead of the first dictation. A
    // model that cannot load is told at once, not at the first dictation.
    if (!options.recognisers || options.load_ahead)
      pool.prepare([service_log = log](const std::string& why) {
        service_log.error("the speech model could not be loaded, so dictation will fail: " + why);
      });
  }

  LiveOptions options;
  store::Database& db;
  log::Log log;
  DecoderPool pool;
  // The users and devices with a session started, for the one-session limits.
  std::mutex mutex;
  std::multiset<std::string> users;
  std::multiset<std::string> devices;
};

namespace {

enum class Phase : std::uint8_t { hello, start, streaming, finishing, planned, over };

// One live session: every call on the server's thread; the recogniser's
// results come back through the peer's posts.
class LiveSession final : public http::WebSocketSession, public std::enable_shared_from_this<LiveSession> {
 public:
  LiveSession(std::shared_ptr<LiveChannel::Shared> shared, std::string user_id, std::string device_id)
      : shared_(std::move(shared)), user_id_(std::move(user_id)), device_id_(std::move(device_id)) {}
  ~LiveSession() override { release(); }

  void opened(std::shared_ptr<http::WebSocketPeer> peer) override {
    peer_ = std::move(peer);
    arm(shared_->options.hello_time, CloseFrameName::helloTimeout);
  }

  void text(std::string message) override {
    if (phase_ == Phase::over) return;
    ++activity_;
    last_seen_ = std::chrono::steady_clock::now();
    auto parsed = json::scanner::parse(message);
    if (!parsed) return end(close_of(CloseFrameName::malformedJson));
    switch (phase_) {
      case Phase::hello: return hello(*parsed);
      case Phase::start: return start(*parsed);
      default: return event(*parsed);
    }
  }

  void binary(std::span<const std::uint8_t> message) override {
    if (phase_ == Phase::over) return;
    ++activity_;
    last_seen_ = std::chrono::steady_clock::now();
    if (phase_ == Phase::hello) return end(close_of(CloseFrameName::binaryFrame));
    if (phase_ != Phase::streaming) return fail(protocol_breach("outOfOrder"));
    auto frame = protocol::AudioFrame::decode(message, static_cast<std::uint64_t>(kProtocolVersion));
    if (!frame) return fail(frame.error());
    if (frame->sequence < frames_) return fail(invalid_audio("duplicateSequence"));
    if (frame->sequence > frames_) return fail(invalid_audio("sequenceGap"));
    // The utterance starts with the first frame.
    if (frames_ == 0) lease_->run([](recognition::Recogniser& recogniser) { recogniser.begin(); });
    ++frames_;
    const auto count = frame->pcm.size() / 2;
    samples_ += static_cast<std::int64_t>(count);
    if (samples_ > limits_.max_dictation_ms() * kSamplesPerMs) {
      return fail(failure(R"({"_tag":"DictationTooLong","maxDurationMs":)" +
                          std::to_string(limits_.max_dictation_ms()) + "}"));
    }
    decode(recognition::pcm_samples(frame->pcm));
  }

  void too_large() override {
    if (phase_ == Phase::over) return;
    end(close_of(CloseFrameName::tooLarge));
  }

  void ended() override {
    phase_ = Phase::over;
    release();
    peer_.reset();
  }

 private:
  // A time-out of the phase the session is in now: it fires unless a
  // message came since it was armed.
  void arm(std::chrono::milliseconds limit, std::pair<std::uint16_t, std::string> close) {
    const auto phase = phase_;
    const auto seen = activity_;
    peer_->after(limit, [weak = weak_from_this(), phase, seen, close = std::move(close)] {
      auto self = weak.lock();
      if (self && self->phase_ == phase && self->activity_ == seen) self->end(close);
    });
  }
  void arm(std::chrono::milliseconds limit, CloseFrameName name) { arm(limit, close_of(name)); }
  // Watches the client while it dictates and while the server waits for
  // its result: a client silent for the quiet time is given up. One timer,
  // set again for what remains of the time after each message.
  void watch_quiet(std::chrono::milliseconds wait) {
    peer_->after(wait, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || self->phase_ == Phase::over) return;
      const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               self->last_seen_);
      const auto limit = self->shared_->options.quiet_time;
      // While the recogniser finishes, the wait is the server's own.
      if (self->phase_ == Phase::finishing || quiet < limit) return self->watch_quiet(limit - std::min(quiet, limit) + std::chrono::milliseconds(1));
      self->fail(failure(R"({"_tag":"SessionCancelled","reason":"clientDisconnected"})"));
    });
  }

  void hello(const json::JsonValue& message) {
    const auto type = text_at(message, {"type"});
    const bool platform = type == "platformClientHello";
    bool decoded = false;
    if (platform) {
      decoded = schema::from_json<generated::PlatformClientHello>(message).has_value();
    } else if (type == "clientHello") {
      decoded = schema::from_json<generated::ClientHello>(message).has_value();
    }
    if (!decoded) {
      // A hello of another version is refused as such, even when the rest
      // of it is of a shape this server does not know.
      const auto version = integer_at(message, {"protocolVersion"});
      if (version && *version != kProtocolVersion) return refuse_version();
      return end(close_of(CloseFrameName::schemaViolation));
    }
    if (integer_at(message, {"protocolVersion"}) != kProtocolVersion) return refuse_version();
    platform_ = platform;
    std::string accepted = "{";
    for (const auto name : kCapabilities) {
      const auto* flag = json::value_at(message, {"capabilities", name});
      const bool offered = flag != nullptr && flag->if_bool() != nullptr && *flag->if_bool();
      accepted += (accepted.size() > 1 ? "," : "") + json_text(name) + (offered ? ":true" : ":false");
    }
    accepted += "}";
    const std::string common = R"("protocolVersion":1,"serverVersion":)" + json_text(kServerVersion) +
                               R"(,"acceptedCapabilities":)" + accepted;
    std::optional<std::string> answer;
    if (platform) {
      auto hello = schema::decode_canonical<generated::PlatformServerHello>(
          R"({"type":"platformServerHello","contract":"api-policy-2",)" + common + "}");
      if (hello) answer = schema::canonical_bytes(*hello);
    } else {
      auto hello = schema::decode_canonical<generated::ServerHello>(R"({"type":"serverHello",)" + common + "}");
      if (hello) answer = schema::canonical_bytes(*hello);
    }
    if (!answer) return end({1011, "internalError"});
    peer_->send_text(std::move(*answer));
    phase_ = Phase::start;
    arm(shared_->options.start_time, CloseFrameName::sessionStartTimeout);
  }

  void refuse_version() {
    auto refusal = schema::decode_canonical<generated::HelloRejected>(
        R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"},)"
        R"("supportedProtocolVersions":[1]})");
    if (refusal) peer_->send_text(schema::canonical_bytes(*refusal));
    end(close_of(CloseFrameName::unsupportedProtocolVersion));
  }

  // The envelope of a client event, checked against the session; the
  // payload's JSON when it holds.
  const json::JsonValue* envelope(const json::JsonValue& message) {
    // The session start of a keyboard target comes in the platform
    // envelope, every other event in the common one.
    const bool decoded = schema::from_json<generated::ClientEvent>(message).has_value() ||
                         schema::from_json<generated::PlatformClientEvent>(message).has_value();
    if (!decoded) {
      const auto* payload = json::value_at(message, {"payload"});
      const auto type = payload != nullptr ? text_at(*payload, {"type"}) : std::string();
      const bool named = type.empty() || type == "sessionStarted" || type == "audioEnded" ||
                         type == "contextUpdated" || type == "actionResult" || type == "sessionCancelled" ||
                         type == "heartbeat";
      fail(protocol_breach(named ? "schemaViolation" : "unknownEvent"));
      return nullptr;
    }
    if (phase_ != Phase::start && text_at(message, {"sessionId"}) != session_id_) {
      fail(protocol_breach("inconsistentIdentity"));
      return nullptr;
    }
    return json::value_at(message, {"payload"});
  }

  void start(const json::JsonValue& message) {
    const auto* payload = envelope(message);
    if (payload == nullptr) return;
    if (text_at(*payload, {"type"}) != "sessionStarted") return fail(protocol_breach("outOfOrder"));
    session_id_ = text_at(message, {"sessionId"});
    auto checked = limits_.check_text_context(text_at(*payload, {"context", "before"}),
                                              text_at(*payload, {"context", "selected"}),
                                              text_at(*payload, {"context", "after"}));
    if (!checked) return end({1011, "internalError"});
    if (*checked) return fail(**checked);
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->users.contains(user_id_) || shared_->devices.contains(device_id_)) {
        const bool user = shared_->users.contains(user_id_);
        return fail(failure(std::string(R"({"_tag":"SessionLimitExceeded","scope":")") + (user ? "user" : "device") +
                            R"(","max":1})"));
      }
    }
    auto lease = shared_->pool.acquire();
    if (!lease) {
      if (lease.error() == DecoderPool::Shortage::unavailable) {
        shared_->log.error("no recogniser for a live session: " + shared_->pool.last_failure());
        return fail(failure(R"({"_tag":"ProviderFailed","operation":"transcription","reason":"unavailable"})"));
      }
      if (lease.error() == DecoderPool::Shortage::behind)
        shared_->log.warning("a live session was turned away: the speech recognisers are behind the speakers");
      return fail(failure(R"({"_tag":"ServerOverloaded"})"));
    }
    {
      std::lock_guard lock(shared_->mutex);
      shared_->users.insert(user_id_);
      shared_->devices.insert(device_id_);
      counted_ = true;
    }
    lease_ = std::move(*lease);
    expect_user_words();
    target_id_ = text_at(*payload, {"target", "id"});
    replace_ = text_at(*payload, {"requestedOperation"}) == "replaceSelection";
    // A client replaces what is selected in the field it names; one that
    // says it can only replace a range of the text is given the range.
    replace_range_ = !flag_at(*payload, {"target", "capabilities", "replaceSelection"}) &&
                     flag_at(*payload, {"target", "capabilities", "replaceRange"});
    caret_ = units_of(text_at(*payload, {"context", "before"}));
    end_ = caret_ + units_of(text_at(*payload, {"context", "selected"}));
    landing_.before = text_at(*payload, {"context", "before"});
    landing_.after = text_at(*payload, {"context", "after"});
    landing_.before_known = !landing_.before.empty();
    if (const auto start = integer_at(*payload, {"context", "selectionRange", "start"})) {
      caret_ = *start;
      end_ = integer_at(*payload, {"context", "selectionRange", "end"}).value_or(caret_);
      landing_.before_known = landing_.before_known || caret_ == 0;
    }
    phase_ = Phase::streaming;
    send_event(R"({"type":"sessionAccepted"})");
    watch_quiet(shared_->options.quiet_time);
  }

  void event(const json::JsonValue& message) {
    const auto* payload = envelope(message);
    if (payload == nullptr) return;
    const auto type = text_at(*payload, {"type"});
    if (type == "heartbeat" || type == "contextUpdated") return;
    if (type == "sessionCancelled") {
      send_error(failure(R"({"_tag":"SessionCancelled","reason":"clientCancelled"})"));
      return end(close_of(CloseFrameName::sessionEnded));
    }
    if (type == "audioEnded" && phase_ == Phase::streaming) {
      if (integer_at(*payload, {"frameCount"}) != static_cast<std::int64_t>(frames_)) {
        return fail(invalid_audio("sequenceGap"));
      }
      phase_ = Phase::finishing;
      return finish();
    }
    if (type == "actionResult" && phase_ == Phase::planned) {
      if (text_at(*payload, {"result", "actionId"}) != action_id_) return fail(protocol_breach("inconsistentIdentity"));
      const auto outcome = text_at(*payload, {"result", "status"});
      send_event(R"({"type":"sessionCompleted","outcome":)" + json_text(outcome) + R"(,"actionId":)" +
                 json_text(action_id_) + "}");
      return end(close_of(CloseFrameName::sessionEnded));
    }
    fail(protocol_breach("outOfOrder"));
  }

  // The samples go to the recogniser on a worker; a partial comes back at
  // most every 200 ms.
  void decode(std::vector<std::int16_t> samples) {
    auto weak = weak_from_this();
    auto peer = peer_;
    auto last = last_partial_;
    const auto count = samples.size();
    lease_->run([weak, peer, last, samples = std::move(samples)](recognition::Recogniser& recogniser) {
      recogniser.accept(samples);
      const auto now = std::chrono::steady_clock::now();
      if (*last != std::chrono::steady_clock::time_point{} && now - *last < recognition::kPartialInterval) return;
      auto words = recogniser.partial();
      if (words.empty()) return;
      *last = now;
      peer->post([weak, words = std::move(words)] {
        if (auto self = weak.lock()) self->partial(words);
      });
    }, count);
  }

  // The spoken commands the plan knows, and the user's dictionary
  // spellings and snippet triggers, which a recogniser that can be told
  // may expect to hear.
  void expect_user_words() {
    std::vector<std::string> words = text::spoken_commands();
    if (auto phrases = text::UserPhrases::of_user(shared_->db, user_id_)) {
      words.insert(words.end(), phrases->spellings.begin(), phrases->spellings.end());
      for (const auto& [trigger, expansion] : phrases->snippets) words.push_back(trigger);
    }
    lease_->run([words = std::move(words)](recognition::Recogniser& recogniser) { recogniser.expect(words); });
  }

  void partial(const std::string& words) {
    if (phase_ != Phase::streaming || words == last_words_) return;
    last_words_ = words;
    send_event(R"({"type":"transcriptPartial","text":)" + json_text(words) + "}");
  }

  void finish() {
    auto weak = weak_from_this();
    auto peer = peer_;
    // A partial still being made would only delay the final words.
    lease_->hurry();
    lease_->run([weak, peer](recognition::Recogniser& recogniser) {
      auto words = recogniser.finish();
      peer->post([weak, words = std::move(words), formatted = recogniser.formats_text()] {
        if (auto self = weak.lock()) self->final_words(words, formatted);
      });
    });
    still_finishing();
  }

  // While the recogniser finishes on a busy computer, the client is told
  // every second what was heard so far, so that it waits for the final
  // words from a service at work instead of giving it up as gone.
  void still_finishing() {
    peer_->after(kStillFinishing, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || self->phase_ != Phase::finishing) return;
      if (!self->last_words_.empty()) {
        self->send_event(R"({"type":"transcriptPartial","text":)" + json_text(self->last_words_) + "}");
      }
      self->still_finishing();
    });
  }

  void final_words(const std::string& words, bool formatted) {
    if (phase_ != Phase::finishing) return;
    // The recogniser is free for the next session once it has finished.
    lease_.reset();
    send_event(R"({"type":"transcriptFinal","text":)" + json_text(words) + "}");
    auto phrases = text::UserPhrases::of_user(shared_->db, user_id_);
    if (!phrases) shared_->log.error("the user's dictionary and snippets could not be read for a live session");
    const auto planned = text::plan_text(words, phrases ? *phrases : text::UserPhrases{}, landing_, formatted);
    if (planned.empty()) {
      send_event(R"({"type":"sessionCompleted","outcome":"rejected"})");
      return end(close_of(CloseFrameName::sessionEnded));
    }
    action_id_ = identity::random::uuid();
    const std::string common = R"("sessionId":)" + json_text(session_id_) + R"(,"actionId":)" + json_text(action_id_) +
                               R"(,"targetId":)" + json_text(target_id_) +
                               R"(,"precondition":{"selectionRange":{"start":)" + std::to_string(caret_) +
                               R"(,"end":)" + std::to_string(end_) + "}},";
    std::string action;
    if (replace_ && end_ > caret_ && replace_range_) {
      action = R"({"type":"replaceRange",)" + common + R"("range":{"start":)" + std::to_string(caret_) +
               R"(,"end":)" + std::to_string(end_) + R"(},"text":)" + json_text(planned) + "}";
    } else if (replace_ && end_ > caret_) {
      action = R"({"type":"replaceSelection",)" + common + R"("text":)" + json_text(planned) + "}";
    } else {
      action = R"({"type":"insertText",)" + common + R"("text":)" + json_text(planned) + "}";
    }
    phase_ = Phase::planned;
    send_event(R"({"type":"actionPlanned","action":)" + action + "}");
  }

  // A server event with the payload, checked against the protocol's type
  // before it goes out.
  void send_event(const std::string& payload) {
    const std::string wire = R"({"protocolVersion":1,"sessionId":)" + json_text(session_id_) + R"(,"eventId":)" +
                             json_text(identity::random::uuid()) + R"(,"sequence":)" + std::to_string(sequence_) +
                             R"(,"payload":)" + payload + "}";
    auto event = schema::decode_canonical<generated::ServerEvent>(wire);
    if (!event) {
      shared_->log.error("a live session built an event the protocol refuses");
      return end({1011, "internalError"});
    }
    ++sequence_;
    peer_->send_text(schema::canonical_bytes(*event));
  }

  void send_error(const generated::SessionFailure& failed) {
    if (session_id_.empty()) return;
    send_event(R"({"type":"error","error":)" + json::canonical::serialize(failed.canonical_json()) + "}");
  }

  // Tells the client why, when there is a session to tell it in, and closes.
  void fail(const generated::SessionFailure& failed) {
    send_error(failed);
    end(close_of(failed));
  }

  void end(std::pair<std::uint16_t, std::string> close) {
    if (phase_ == Phase::over) return;
    phase_ = Phase::over;
    release();
    if (peer_) peer_->close(close.first, std::move(close.second));
  }

  void release() {
    lease_.reset();
    if (counted_) {
      std::lock_guard lock(shared_->mutex);
      shared_->users.erase(shared_->users.find(user_id_));
      shared_->devices.erase(shared_->devices.find(device_id_));
      counted_ = false;
    }
  }

  std::shared_ptr<LiveChannel::Shared> shared_;
  std::string user_id_;
  std::string device_id_;
  std::shared_ptr<http::WebSocketPeer> peer_;
  std::unique_ptr<DecoderPool::Lease> lease_;
  generated::constants::ProtocolLimits limits_;
  Phase phase_ = Phase::hello;
  bool platform_ = false;
  bool counted_ = false;
  bool replace_ = false;
  bool replace_range_ = false;
  std::uint64_t activity_ = 0;
  std::chrono::steady_clock::time_point last_seen_ = std::chrono::steady_clock::now();
  std::string session_id_;
  std::string target_id_;
  std::string action_id_;
  std::int64_t caret_ = 0;
  std::int64_t end_ = 0;
  // The field's text around the insertion point, which the planned text is
  // fitted to.
  text::Landing landing_;
  std::uint32_t frames_ = 0;
  std::int64_t samples_ = 0;
  std::int64_t sequence_ = 0;
  std::string last_words_;
  // When the last partial was taken; written by the recogniser's jobs only,
  // which run one at a time.
  std::shared_ptr<std::chrono::steady_clock::time_point> last_partial_ =
      std::make_shared<std::chrono::steady_clock::time_point>();
};

}  // namespace

LiveChannel::LiveChannel(LiveOptions options, store::Database& db, log::Log log)
    : shared_(std::make_shared<Shared>(std::move(options), db, std::move(log))) {}

LiveChannel::~LiveChannel() = default;

std::shared_ptr<http::WebSocketSession> LiveChannel::open(std::string user_id, std::string device_id) {
  return std::make_shared<LiveSession>(shared_, std::move(user_id), std::move(device_id));
}

DecoderPool& LiveChannel::decoders() noexcept { return shared_->pool; }

}  // namespace velunor::service::live
