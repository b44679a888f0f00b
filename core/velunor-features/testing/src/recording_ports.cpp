#include "velunor/features/testing/recording_ports.hpp"

#include <utility>

namespace velunor::features::testing {

std::optional<generated::KeyConflict> ScriptedKeyboard::conflict(context::HoldKey key) {
  std::unique_lock lock(mutex_);
  const std::size_t ticket = asked_.size();
  asked_.push_back(key);
  changed_.notify_all();
  changed_.wait(lock, [&] { return !holding_ || released_ > ticket; });
  const auto found = conflicts_.find(static_cast<std::uint8_t>(key.value()));
  std::optional<generated::KeyConflict> answer;
  if (found != conflicts_.end()) answer = found->second;
  ++answered_;
  changed_.notify_all();
  return answer;
}

void ScriptedKeyboard::set_conflict(context::HoldKey key, std::optional<generated::KeyConflict> conflict) {
  std::lock_guard lock(mutex_);
  if (conflict) {
    conflicts_.insert_or_assign(static_cast<std::uint8_t>(key.value()), *conflict);
  } else {
    conflicts_.erase(static_cast<std::uint8_t>(key.value()));
  }
}

void ScriptedKeyboard::hold() {
  std::lock_guard lock(mutex_);
  holding_ = true;
  released_ = asked_.size();
}

void ScriptedKeyboard::release_one() {
  std::lock_guard lock(mutex_);
  ++released_;
  changed_.notify_all();
}

void ScriptedKeyboard::release_all() {
  std::lock_guard lock(mutex_);
  holding_ = false;
  changed_.notify_all();
}

std::vector<context::HoldKey> ScriptedKeyboard::wait_for_calls(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return asked_.size() >= count; });
  return asked_;
}

void ScriptedKeyboard::wait_for_answers(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return answered_ >= count; });
}

void RecordingKeysProbe::listen(std::shared_ptr<const settings::KeySink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
  ++listened_;
  changed_.notify_all();
}

void RecordingKeysProbe::finished(std::optional<context::HoldKey> key) {
  std::lock_guard lock(mutex_);
  finished_.push_back(key);
  changed_.notify_all();
}

std::shared_ptr<const settings::KeySink> RecordingKeysProbe::wait_for_listen(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return listened_ >= count; });
  return sinks_.empty() ? nullptr : sinks_.back();
}

std::vector<std::optional<context::HoldKey>> RecordingKeysProbe::wait_for_finished(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return finished_.size() >= count; });
  return finished_;
}

std::size_t RecordingKeysProbe::listens() const {
  std::lock_guard lock(mutex_);
  return listened_;
}

void RecordingKeysProbe::drop_sinks() {
  std::vector<std::shared_ptr<const settings::KeySink>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(sinks_);
  }
}

std::vector<std::optional<context::HoldKey>> RecordingKeysProbe::finished_calls() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

}  // namespace velunor::features::testing
