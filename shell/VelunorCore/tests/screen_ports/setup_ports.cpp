#include "screen_ports/setup_ports.hpp"

#include <string>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorCore::testing {

void MainSetupHotkey::onMain(std::string call) {
  main_.dispatchSync([&] { log_->add(std::move(call)); });
}

void MainSetupHotkey::sessionChanged(bool active) { onMain("sessionChanged " + std::to_string(active)); }
void MainSetupHotkey::pause(bool paused) { onMain("pause " + std::to_string(paused)); }
void MainSetupHotkey::refresh() { onMain("refresh"); }
void MainSetupHotkey::retry() { onMain("retry"); }

void MainSetupKeys::later(std::string call, std::function<void()> work) {
  main_.post([log = log_, call = std::move(call), work = std::move(work)] {
    log->add(call);
    work();
  });
}

void MainSetupKeys::start(const std::shared_ptr<HeldKeyReport>& listener) {
  later("start", [this, listener] { report_ = listener; });
}

void MainSetupKeys::select(const HoldKey& key) {
  later("select " + std::to_string(static_cast<int>(key)), [this, key] { selected_ = key; });
}

void MainSetupKeys::stop() {
  later("stop", [this] {
    report_.reset();
    sink_.reset();
  });
}

void MainSetupKeys::listen(const std::shared_ptr<KeyRecordingSink>& sink) {
  later("listen", [this, sink] { sink_ = sink; });
}

void MainSetupKeys::finished() {
  later("finished", [this] { sink_.reset(); });
}

bool MainSetupKeys::hold(bool held) {
  if (!report_) return false;
  report_->held(held);
  return true;
}

bool MainSetupKeys::record(const KeyEvent& event) {
  if (!sink_) return false;
  sink_->key(event);
  return true;
}

bool MainTrustPrompt::request() {
  bool answer = false;
  main_.dispatchSync([&] {
    log_->add("request");
    answer = trusted.load();
  });
  return answer;
}

void MainTrustPrompt::observeActivations(const std::shared_ptr<AppActivations>& listener) {
  main_.post([this, listener] {
    log_->add("observeActivations");
    listener_ = listener;
  });
}

void MainTrustPrompt::stopActivations() {
  main_.post([this] {
    log_->add("stopActivations");
    listener_.reset();
  });
}

bool MainTrustPrompt::activate() {
  if (!listener_) return false;
  listener_->activated();
  return true;
}

bool MemoryKeyValueStore::contains(const std::string& key) {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void MemoryKeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

void MemoryKeyValueStore::set(const std::string& key, Value value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
}

}  // namespace VelunorCore::testing
