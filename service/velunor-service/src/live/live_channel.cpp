#include "velunor/service/live/live_channel.hpp"

#include <chrono>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/generated/client_hello.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/platform_server_hello.hpp"
#include "velunor/protocol/generated/server_payload.hpp"
#include "velunor/protocol/generated/template_outcome.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/live/close_frame_name.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/log/refusal_tally.hpp"
#include "velunor/service/text/plan_text.hpp"
#include "incoming_event.hpp"

namespace velunor::service::live {

namespace json = protocol::json;
namespace generated = protocol::generated;
namespace schema = protocol::runtime::schema;
using protocol::live::CloseFrameName;
using protocol::runtime::DecodeError;
using protocol::runtime::NativeText;

namespace {

// A wire value as its generated constructor built it, or why it refused.
template <class T>
using Built = std::expected<T, DecodeError>;

constexpr std::int64_t kProtocolVersion = 1;
constexpr std::string_view kServerVersion = "1.0.0";
constexpr std::int64_t kSamplesPerMs = 16;

std::string text_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  return at != nullptr ? at->text().value_or("") : "";
}

std::optional<std::int64_t> integer_at(const json::JsonValue& value, std::initializer_list<std::string_view> path) {
  const auto* at = json::value_at(value, path);
  const auto* integer = at != nullptr ? at->if_integer() : nullptr;
  return integer != nullptr ? std::optional<std::int64_t>(*integer) : std::nullopt;
}

std::int64_t units_of(std::string_view utf8) { return static_cast<std::int64_t>(protocol::text::utf16_length(utf8)); }

// The first refusal among parts built for one value, if any refused.
template <class... T>
std::optional<DecodeError> refusal(const Built<T>&... parts) {
  std::optional<DecodeError> first;
  const auto note = [&first](const auto& part) {
    if (!first && !part) first = part.error();
  };
  (note(parts), ...);
  return first;
}

Built<generated::InvalidProtocolMessage> protocol_breach(generated::InvalidProtocolMessageReason reason) {
  return generated::InvalidProtocolMessage::make(reason);
}
Built<generated::InvalidAudio> invalid_audio(generated::InvalidAudioReason reason) {
  return generated::InvalidAudio::make(reason);
}
Built<generated::SessionCancelled> cancelled(generated::SessionCancelledReason reason) {
  return generated::SessionCancelled::make(reason);
}

// What the server accepts of the capabilities a hello offers: all of
// them, since it serves every one.
template <class Offered>
Built<generated::AgentCapabilities> accepted(const Offered& offered) {
  return generated::AgentCapabilities::make(offered.audio_streaming(), offered.focused_element(),
                                            offered.read_selection(), offered.read_surrounding_text(),
                                            offered.insert_text(), offered.synthetic_keys(), offered.clipboard());
}

// The server's hello of the contract the client's hello came in.
template <class Hello>
Built<std::string> server_hello(const Built<generated::AgentCapabilities>& capabilities) {
  auto version = generated::ProtocolVersion::make(kProtocolVersion);
  auto server = generated::AgentVersion::make(NativeText::from_text(kServerVersion));
  if (auto refused = refusal(version, server, capabilities)) return std::unexpected(std::move(*refused));
  auto hello = Hello::make(std::move(*version), std::move(*server), std::nullopt, *capabilities);
  if (!hello) return std::unexpected(std::move(hello.error()));
  return schema::canonical_bytes(*hello);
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
  // Sessions turned away for want of a recogniser, told on the log at most
  // once a period for each reason, so that a client that asks again and
  // again costs the log a line a minute.
  log::RefusalTally all_in_use;
  log::RefusalTally behind;

  void turned_away(DecoderPool::Shortage why) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const bool busy = why == DecoderPool::Shortage::exhausted;
    const auto reason = busy ? fmt::format("every one of the {} speech recognisers is in use", pool.size())
                             : std::string("the speech recognisers are behind the speakers");
    for (const auto& [told, count] : (busy ? all_in_use : behind).count(reason, now))
      log.warning(fmt::format("live sessions turned away, {}: {} since the last count", told, count));
  }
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
    heard();
    auto parsed = json::scanner::parse(message);
    if (!parsed) return end(close_of(CloseFrameName::malformedJson));
    switch (phase_) {
      case Phase::hello:
        return hello(*parsed);
      case Phase::start:
        return start(*parsed);
      default:
        return event(*parsed);
    }
  }

  void binary(std::span<const std::uint8_t> message) override {
    if (phase_ == Phase::over) return;
    heard();
    if (phase_ == Phase::hello) return end(close_of(CloseFrameName::binaryFrame));
    if (phase_ != Phase::streaming) return fail(protocol_breach(generated::InvalidProtocolMessageReason::outOfOrder));
    auto frame = protocol::AudioFrame::decode(message, static_cast<std::uint64_t>(kProtocolVersion));
    if (!frame) return fail(frame.error());
    if (frame->sequence < frames_) return fail(invalid_audio(generated::InvalidAudioReason::duplicateSequence));
    if (frame->sequence > frames_) return fail(invalid_audio(generated::InvalidAudioReason::sequenceGap));
    // The utterance starts with the first frame.
    if (frames_ == 0) lease_->run([](recognition::Recogniser& recogniser) { recogniser.begin(); });
    ++frames_;
    const auto count = frame->pcm.size() / 2;
    samples_ += static_cast<std::int64_t>(count);
    if (samples_ > limits_.max_dictation_ms() * kSamplesPerMs) {
      return fail(generated::DictationTooLong::make(limits_.max_dictation_ms()));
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
  // its result: a client silent for the quiet time is given up. The time
  // counts only while the service could have read the client: the watch
  // wakes every quarter of the limit, and a wake that comes much later (the
  // service was stopped, frozen or swapped out, and what the client sent
  // meanwhile waits unread in the connection) counts as two quarters at
  // most, so that the service reads what came before it gives anyone up.
  // While the recogniser finishes, the wait is the server's own.
  void watch_quiet() {
    const auto limit = shared_->options.quiet_time;
    const auto step = std::max<std::chrono::milliseconds>(limit / 4, std::chrono::milliseconds(1));
    peer_->after(step, [weak = weak_from_this(), armed = std::chrono::steady_clock::now(), step, limit] {
      auto self = weak.lock();
      if (!self || self->phase_ == Phase::over) return;
      if (self->phase_ != Phase::finishing) {
        const auto since = std::chrono::steady_clock::now() - std::max(armed, self->last_seen_);
        self->quiet_ += std::min<std::chrono::steady_clock::duration>(since, 2 * step);
        if (self->quiet_ >= limit) return self->fail(cancelled(generated::SessionCancelledReason::clientDisconnected));
      }
      self->watch_quiet();
    });
  }

  // A message from the client: it is there.
  void heard() {
    ++activity_;
    last_seen_ = std::chrono::steady_clock::now();
    quiet_ = {};
  }

  void hello(const json::JsonValue& message) {
    const auto type = text_at(message, {"type"});
    const bool platform = type == "platformClientHello";
    // What the hello offers, when it decodes as a hello of either contract.
    std::optional<Built<generated::AgentCapabilities>> offer;
    if (platform) {
      auto hello = schema::from_json<generated::PlatformClientHello>(message);
      if (hello) offer = accepted(hello->capabilities());
    } else if (type == "clientHello") {
      auto hello = schema::from_json<generated::ClientHello>(message);
      if (hello) offer = accepted(hello->capabilities());
    }
    if (!offer) {
      // A hello of another version is refused as such, even when the rest
      // of it is of a shape this server does not know.
      const auto version = integer_at(message, {"protocolVersion"});
      if (version && *version != kProtocolVersion) return refuse_version();
      return end(close_of(CloseFrameName::schemaViolation));
    }
    if (integer_at(message, {"protocolVersion"}) != kProtocolVersion) return refuse_version();
    platform_ = platform;
    auto answer =
        platform ? server_hello<generated::PlatformServerHello>(*offer) : server_hello<generated::ServerHello>(*offer);
    if (!answer) return broken(answer.error());
    peer_->send_text(std::move(*answer));
    phase_ = Phase::start;
    arm(shared_->options.start_time, CloseFrameName::sessionStartTimeout);
  }

  void refuse_version() {
    auto version = generated::ProtocolVersion::make(kProtocolVersion);
    if (!version) return broken(version.error());
    auto refusal = generated::HelloRejected::make(
        generated::IncompatibleClient(generated::IncompatibleClientReason::unsupportedProtocolVersion),
        {std::move(*version)}, std::nullopt);
    if (!refusal) return broken(refusal.error());
    peer_->send_text(schema::canonical_bytes(*refusal));
    end(close_of(CloseFrameName::unsupportedProtocolVersion));
  }

  // The client's event read from the message and checked against the
  // session; none, the session failed, when it does not hold.
  std::optional<IncomingEvent> envelope(const json::JsonValue& message) {
    auto read = read_event(message);
    if (!read) {
      fail(protocol_breach(read.error()));
      return std::nullopt;
    }
    if (phase_ != Phase::start && read->session_id != session_id_) {
      fail(protocol_breach(generated::InvalidProtocolMessageReason::inconsistentIdentity));
      return std::nullopt;
    }
    return std::move(*read);
  }

  void start(const json::JsonValue& message) {
    auto read = envelope(message);
    if (!read) return;
    const auto* request = std::get_if<StartRequest>(&read->payload);
    if (request == nullptr) return fail(protocol_breach(generated::InvalidProtocolMessageReason::outOfOrder));
    session_id_ = read->session_id;
    auto checked = limits_.check_text_context(request->before, request->selected, request->after);
    if (!checked) return broken(checked.error());
    if (*checked) return fail(**checked);
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->users.contains(user_id_) || shared_->devices.contains(device_id_)) {
        const bool user = shared_->users.contains(user_id_);
        return fail(generated::SessionLimitExceeded::make(
            user ? generated::SessionLimitExceededScope::user : generated::SessionLimitExceededScope::device, 1));
      }
    }
    auto lease = shared_->pool.acquire();
    if (!lease) {
      if (lease.error().shortage == DecoderPool::Shortage::unavailable) {
        shared_->log.error("no recogniser for a live session: " + shared_->pool.last_failure());
        return fail(generated::ProviderFailed::make(generated::ProviderFailedOperation::transcription,
                                                    generated::ProviderFailedReason::unavailable));
      }
      shared_->turned_away(lease.error().shortage);
      // The client shows the wait and tries no sooner.
      return fail(generated::ServerOverloaded::make(lease.error().wait.count()));
    }
    {
      std::lock_guard lock(shared_->mutex);
      shared_->users.insert(user_id_);
      shared_->devices.insert(device_id_);
      counted_ = true;
    }
    lease_ = std::move(*lease);
    expect_user_words();
    target_id_ = request->target_id;
    replace_ = request->replace_selection;
    // A client replaces what is selected in the field it names; one that
    // says it can only replace a range of the text is given the range.
    replace_range_ = !request->target_replaces_selection && request->target_replaces_range;
    caret_ = units_of(request->before);
    end_ = caret_ + units_of(request->selected);
    landing_.before = request->before;
    landing_.after = request->after;
    landing_.before_known = !landing_.before.empty();
    application_ = request->application;
    template_preview_ = request->template_preview;
    if (request->selection) {
      std::tie(caret_, end_) = *request->selection;
      landing_.before_known = landing_.before_known || caret_ == 0;
    }
    phase_ = Phase::streaming;
    if (!send_event(Built<generated::SessionAccepted>(generated::SessionAccepted()))) return;
    watch_quiet();
  }

  void event(const json::JsonValue& message) {
    auto read = envelope(message);
    if (!read) return;
    if (std::holds_alternative<StillThere>(read->payload)) return;
    if (std::holds_alternative<CancelRequest>(read->payload)) {
      if (!send_error(cancelled(generated::SessionCancelledReason::clientCancelled))) return;
      return end(close_of(CloseFrameName::sessionEnded));
    }
    if (const auto* ended = std::get_if<AudioEnd>(&read->payload); ended && phase_ == Phase::streaming) {
      if (ended->frame_count != static_cast<std::int64_t>(frames_)) {
        return fail(invalid_audio(generated::InvalidAudioReason::sequenceGap));
      }
      phase_ = Phase::finishing;
      return finish();
    }
    if (const auto* report = std::get_if<ActionReport>(&read->payload); report && phase_ == Phase::planned) {
      if (report->action_id != action_id_) {
        return fail(protocol_breach(generated::InvalidProtocolMessageReason::inconsistentIdentity));
      }
      // A result's status names the outcome it completes the session with.
      if (!send_event(completed(report->outcome, action_id_))) return;
      return end(close_of(CloseFrameName::sessionEnded));
    }
    fail(protocol_breach(generated::InvalidProtocolMessageReason::outOfOrder));
  }

  // The samples go to the recogniser on a worker; a partial comes back at
  // most every 200 ms.
  void decode(std::vector<std::int16_t> samples) {
    auto weak = weak_from_this();
    auto peer = peer_;
    auto last = last_partial_;
    const auto count = samples.size();
    lease_->run(
        [weak, peer, last, samples = std::move(samples)](recognition::Recogniser& recogniser) {
          recogniser.accept(samples);
          const auto now = std::chrono::steady_clock::now();
          if (*last != std::chrono::steady_clock::time_point{} && now - *last < recognition::kPartialInterval) return;
          auto words = recogniser.partial();
          if (words.empty()) return;
          *last = now;
          peer->post([weak, words = std::move(words)] {
            if (auto self = weak.lock()) self->partial(words);
          });
        },
        count);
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

  // What was heard while the audio came may be ready only after it ended,
  // on a busy computer: it is still told, and it is what the client is told
  // again while the final words are made (still_finishing), where a client
  // that had heard nothing yet was told nothing until they came.
  void partial(const std::string& words) {
    if ((phase_ != Phase::streaming && phase_ != Phase::finishing) || words == last_words_) return;
    last_words_ = words;
    send_event(transcript<generated::TranscriptPartial>(words));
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
    peer_->after(shared_->options.still_finishing_time, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || self->phase_ != Phase::finishing) return;
      if (!self->last_words_.empty() &&
          !self->send_event(transcript<generated::TranscriptPartial>(self->last_words_))) {
        return;
      }
      self->still_finishing();
    });
  }

  void final_words(const std::string& words, bool formatted) {
    if (phase_ != Phase::finishing) return;
    // The recogniser is free for the next session once it has finished.
    lease_.reset();
    if (!send_event(transcript<generated::TranscriptFinal>(words))) return;
    auto phrases = text::UserPhrases::of_user(shared_->db, user_id_);
    if (!phrases) shared_->log.error("the user's dictionary and snippets could not be read for a live session");
    // The settings as they stand now: a change made while the person spoke
    // is written.
    auto settings = text::WritingSettings::of_user(shared_->db, user_id_, &application_);
    if (!settings) shared_->log.error("the user's writing settings could not be read for a live session");
    const auto planned = text::plan_text(words, phrases ? *phrases : text::UserPhrases{}, landing_, formatted,
                                         settings ? *settings : text::WritingSettings{});
    if (planned.empty()) {
      if (!send_event(completed(generated::SessionOutcome::Rejected, std::nullopt))) return;
      return end(close_of(CloseFrameName::sessionEnded));
    }
    auto written = planned;
    auto outcome = templated(written);
    if (outcome && !*outcome) return broken(outcome->error());
    action_id_ = identity::random::uuid();
    phase_ = Phase::planned;
    auto action = planned_action(written);
    if (!action) return broken(action.error());
    send_event(generated::ActionPlanned::make(
        std::move(*action), outcome ? std::optional(std::move(**outcome)) : std::nullopt, std::nullopt));
  }

  // The plan laid out by the user's template that applies by itself in the
  // field's application, for a new message (an empty field), and what the
  // template did: none where no template applies. A template's preview is
  // laid out by the draft the session start carries.
  std::optional<Built<generated::TemplateOutcome>> templated(std::string& planned) const {
    // A template's preview shows the dictation as the template being
    // shaped lays it out; it is no stored template, so nothing is told of
    // one.
    if (template_preview_) {
      planned = text::laid_out(planned, shape_of(*template_preview_)).text;
      return std::nullopt;
    }
    const auto blank = [](const std::string& text) { return text.find_first_not_of(" \t\n") == std::string::npos; };
    if (!blank(landing_.before) || !blank(landing_.after) || text_at(application_, {"platform"}) != "macos") {
      return std::nullopt;
    }
    auto chosen = text::automatic_template(shared_->db, user_id_, text_at(application_, {"bundleId"}));
    if (!chosen) shared_->log.error("the user's templates could not be read for a live session");
    if (!chosen || !*chosen) return std::nullopt;
    const auto& applied = **chosen;
    auto laid = text::laid_out(planned, shape_of(applied));
    json::JsonArray missing;
    for (const auto& heading : laid.missing) missing.push_back(json::JsonValue::string(heading));
    const auto made = schema::from_json<generated::TemplateOutcome>(json::JsonValue::ordered({
        {"templateId", applied.template_id().canonical_json()},
        {"name", applied.name().canonical_json()},
        {"how", json::JsonValue::string("automatic")},
        {"inserted", json::JsonValue::string("formatted")},
        {"alternative", json::JsonValue::string(planned)},
        {"missingSections", json::JsonValue::array(std::move(missing))},
        {"signOff", json::JsonValue::string("none")},
    }));
    planned = std::move(laid.text);
    if (!made) return Built<generated::TemplateOutcome>(std::unexpected(made.error()));
    return Built<generated::TemplateOutcome>(std::move(*made));
  }

  // What a stored template or a draft lays a dictation out by.
  template <class Stored>
  static text::TemplateShape shape_of(const Stored& stored) {
    text::TemplateShape shape{stored.traits(), {}, {}};
    for (const auto& heading : stored.headings()) shape.headings.push_back(heading.value().text());
    for (const auto& line : stored.always_include()) shape.lines.push_back(line.value().text());
    return shape;
  }

  // The words heard so far or in the end, as the event that carries them.
  template <class Transcript>
  static Built<Transcript> transcript(const std::string& words) {
    auto text = generated::TranscriptText::make(NativeText::from_text(words));
    if (!text) return std::unexpected(std::move(text.error()));
    return Transcript::make(std::move(*text));
  }

  // The session's end: the outcome of the action it planned, or its
  // rejection when it planned none.
  static Built<generated::SessionCompleted> completed(Built<generated::SessionOutcome> outcome,
                                                      std::optional<std::string> action_id) {
    std::optional<generated::ActionId> action;
    if (action_id) {
      auto id = generated::ActionId::make(NativeText::from_text(*action_id));
      if (!id) return std::unexpected(std::move(id.error()));
      action = std::move(*id);
    }
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return generated::SessionCompleted::make(*outcome, std::move(action));
  }

  // The action that writes the planned text into the target field: over
  // the selection when the session replaces one, as the target can replace
  // it, otherwise at the caret.
  Built<generated::DictationAction> planned_action(const std::string& planned) const {
    auto session = generated::SessionId::make(NativeText::from_text(session_id_));
    auto action = generated::ActionId::make(NativeText::from_text(action_id_));
    auto target = generated::TargetId::make(NativeText::from_text(target_id_));
    auto anchor = generated::SelectionRange::make(caret_, end_);
    if (!anchor) return std::unexpected(std::move(anchor.error()));
    auto precondition =
        generated::ActionPrecondition::make(std::move(*anchor), std::nullopt, std::nullopt, std::nullopt);
    auto text = generated::ActionText::make(NativeText::from_text(planned));
    if (auto refused = refusal(session, action, target, precondition, text)) {
      return std::unexpected(std::move(*refused));
    }
    const bool replace = replace_ && end_ > caret_;
    if (replace && replace_range_) {
      auto range = generated::NonEmptyRange::make(caret_, end_);
      if (!range) return std::unexpected(std::move(range.error()));
      return generated::ReplaceRange(std::move(*session), std::move(*action), std::move(*target),
                                     std::move(*precondition), std::move(*range), std::move(*text));
    }
    if (replace) {
      auto replacing = generated::ReplaceSelection::make(std::move(*session), std::move(*action), std::move(*target),
                                                         std::move(*precondition), std::move(*text));
      if (!replacing) return std::unexpected(std::move(replacing.error()));
      return generated::DictationAction(std::move(*replacing));
    }
    auto inserting = generated::InsertText::make(std::move(*session), std::move(*action), std::move(*target),
                                                 std::move(*precondition), std::move(*text));
    if (!inserting) return std::unexpected(std::move(inserting.error()));
    return generated::DictationAction(std::move(*inserting));
  }

  // A server event around the payload, sent when the protocol's types take
  // both; a part they refuse is this server's own fault, which ends the
  // session. Whether the event went out.
  template <class Payload>
  bool send_event(Built<Payload> payload) {
    if (!payload) {
      broken(payload.error());
      return false;
    }
    auto event = envelope_of(std::move(*payload));
    if (!event) {
      broken(event.error());
      return false;
    }
    ++sequence_;
    peer_->send_text(schema::canonical_bytes(*event));
    return true;
  }

  Built<generated::ServerEvent> envelope_of(generated::ServerPayload payload) const {
    auto version = generated::ProtocolVersion::make(kProtocolVersion);
    auto session = generated::SessionId::make(NativeText::from_text(session_id_));
    auto id = generated::EventId::make(NativeText::from_text(identity::random::uuid()));
    if (auto refused = refusal(version, session, id)) return std::unexpected(std::move(*refused));
    return generated::ServerEvent::make(std::move(*version), std::move(*session), std::move(*id), sequence_,
                                        std::move(payload));
  }

  // The error event of a failure, when there is a session to tell it in.
  // Whether the session goes on to close as the failure says.
  template <class Failure>
  bool send_error(const Built<Failure>& failed) {
    if (!failed) {
      broken(failed.error());
      return false;
    }
    if (session_id_.empty()) return true;
    return send_event(generated::SessionError::make(generated::SessionFailure(*failed), std::nullopt));
  }

  // A part of a message this server built that the protocol refuses: a
  // fault of the server, told in its log and to the client as such.
  void broken(const DecodeError& error) {
    shared_->log.error("a live session built a message the protocol refuses: " + error.display());
    end({1011, "internalError"});
  }

  // Tells the client why, when there is a session to tell it in, and closes.
  template <class Failure>
  void fail(const Built<Failure>& failed) {
    if (!send_error(failed)) return;
    end(close_of(generated::SessionFailure(*failed)));
  }
  void fail(const generated::SessionFailure& failed) { fail(Built<generated::SessionFailure>(failed)); }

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
  // How long the client has been silent while the service could read it.
  std::chrono::steady_clock::duration quiet_{};
  std::string session_id_;
  std::string target_id_;
  std::string action_id_;
  std::int64_t caret_ = 0;
  std::int64_t end_ = 0;
  // The field's text around the insertion point, which the planned text is
  // fitted to.
  text::Landing landing_;
  // The application the field belongs to, whose own style the text takes.
  protocol::json::JsonValue application_;
  std::optional<generated::TemplateDraft> template_preview_;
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
