// One live session's messages, from any bytes read as a script of steps:
// the hello, the session start, an audio frame, the audio's end and the
// action's result as a client sends them (with sequence numbers, counts and
// sizes from the input), or any text or binary message. A stand-in
// recogniser hears the same words whatever it is given, so the session goes
// as far as the script lets it; whatever comes, it answers with messages or
// a close, never a fault.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fuzz_service.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/service/live/live_channel.hpp"
#include "velunor/service/store/database.hpp"

namespace {

using namespace velunor::service;

class StandIn final : public recognition::Recogniser {
 public:
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return "new line"; }
  std::string finish() override { return "dear sam comma new line meet me at three thirty period"; }
};

// The connection's side: what is sent is checked, and the tasks the session
// posts run on the fuzzing thread, in order, between its messages.
class Peer final : public http::WebSocketPeer {
 public:
  void send_text(std::string text) override {
    if (!velunor::protocol::json::scanner::parse(text)) fuzzing::fail("a message that is not JSON", text);
  }
  void close(std::uint16_t code, std::string) override {
    if (code < 1000 || code > 4999) fuzzing::fail("no such close code", std::to_string(code));
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (!closed_) tasks_.push_back(std::move(task));
  }
  // Timers are run once the script is over: an input takes no time.
  void after(std::chrono::milliseconds, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (!closed_) later_.push_back(std::move(task));
  }
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  void run_later() {
    std::deque<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      due.swap(later_);
    }
    for (auto& task : due) task();
    run_posted();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::deque<std::function<void()>> later_;
  bool closed_ = false;
};

struct World {
  std::filesystem::path folder = fuzzing::data_folder("live");
  store::Database db = store::Database::open(folder / "service.db").value();
  live::LiveChannel channel{
      [] {
        live::LiveOptions options;
        options.recognisers = [] {
          return std::expected<std::unique_ptr<recognition::Recogniser>, std::string>(std::make_unique<StandIn>());
        };
        options.decoders = 1;
        return options;
      }(),
      db, fuzzing::quiet_log()};
};

World& world() {
  static World instance;
  return instance;
}

constexpr std::string_view kSession = "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b";

std::string hello() {
  return R"({"type":"clientHello","protocolVersion":1,"agentVersion":"1.2.3","platform":"macos",)"
         R"("capabilities":{"audioStreaming":true,"focusedElement":true,"readSelection":true,)"
         R"("readSurroundingText":true,"insertText":true,"syntheticKeys":false,"clipboard":false}})";
}

std::string event(std::string_view payload, int number) {
  return R"({"protocolVersion":1,"sessionId":")" + std::string(kSession) +
         R"(","eventId":"3b241101-e2bb-4255-8caf-0000000000)" + std::to_string(10 + number % 90) + R"(","payload":)" +
         std::string(payload) + "}";
}

std::string started() {
  return R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":"7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80",)"
         R"("application":{"bundleId":"com.example.mail"},"role":"textField","editable":true,)"
         R"("secureState":"notSecure","capabilities":{"readSelection":true,"readSurroundingText":true,)"
         R"("insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}},)"
         R"("context":{"before":"","selected":"","after":""},"preferenceRevision":1})";
}

std::vector<std::uint8_t> frame(std::uint32_t sequence, std::size_t bytes) {
  const velunor::protocol::AudioFrame audio{
      *velunor::protocol::generated::EventId::make(
          velunor::protocol::runtime::NativeText::from_text("3b241101-e2bb-4255-8caf-000000000002")),
      std::vector<std::uint8_t>(bytes, 0), 1, sequence};
  auto encoded = audio.encode();
  return encoded ? *encoded : std::vector<std::uint8_t>{};
}

// The input, read a byte or a run at a time; zeros once it is over.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string run() {
    const std::size_t length = std::min<std::size_t>(byte() | (std::size_t{byte()} << 8), size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& at = world();
  auto peer = std::make_shared<Peer>();
  auto session = at.channel.open("00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002");
  session->opened(peer);
  peer->run_posted();
  Script script(data, size);
  for (int step = 0; script.more() && step < 64; ++step) {
    switch (script.byte() % 7) {
      case 0:
        session->text(hello());
        break;
      case 1:
        session->text(event(started(), step));
        break;
      case 2: {
        const std::uint32_t sequence = script.byte();
        const auto frame_bytes = frame(sequence, std::size_t{script.byte()} * 64);
        session->binary(frame_bytes);
        break;
      }
      case 3:
        session->text(event(R"({"type":"audioEnded","frameCount":)" + std::to_string(script.byte()) + "}", step));
        break;
      case 4:
        session->text(event(script.run(), step));
        break;
      case 5:
        session->text(script.run());
        break;
      default: {
        const auto bytes = script.run();
        session->binary(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        break;
      }
    }
    peer->run_posted();
  }
  peer->run_later();
  session->ended();
  return 0;
}
