#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/settings/ports.hpp"

namespace velunor::features::testing {

// Conflict readings for the key-recording sheet. Each key answers its
// scripted conflict (none unless set) inline, or, while held, only once the
// test releases that call; a call never released answers at `release_all`,
// which a test calls before its runtime stops.
class ScriptedKeyboard final : public settings::KeyboardReadings {
 public:
  std::string debug_form() const override { return "ScriptedKeyboard"; }
  std::optional<generated::KeyConflict> conflict(context::HoldKey key) override;

  void set_conflict(context::HoldKey key, std::optional<generated::KeyConflict> conflict);
  // Later calls wait until released.
  void hold();
  // Lets the oldest waiting call answer.
  void release_one();
  // Lets every waiting and later call answer at once.
  void release_all();
  // Blocks until `count` calls have begun; the keys asked, in order.
  std::vector<context::HoldKey> wait_for_calls(std::size_t count) const;
  // Blocks until `count` calls have returned.
  void wait_for_answers(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::uint8_t, generated::KeyConflict> conflicts_;
  std::vector<context::HoldKey> asked_;
  bool holding_ = false;
  std::size_t released_ = 0;
  std::size_t answered_ = 0;
};

// The opener's side of the sheet: records every sink it is told to listen
// with and every final answer.
class RecordingKeysProbe final : public settings::RecordingKeys {
 public:
  std::string debug_form() const override { return "RecordingKeysProbe"; }
  void listen(std::shared_ptr<const settings::KeySink> sink) override;
  void finished(std::optional<context::HoldKey> key) override;

  // Blocks until `count` listens; the latest sink.
  std::shared_ptr<const settings::KeySink> wait_for_listen(std::size_t count) const;
  // Blocks until `count` final answers; all of them, in order.
  std::vector<std::optional<context::HoldKey>> wait_for_finished(std::size_t count) const;
  std::size_t listens() const;
  // Lets go of every sink it was given.
  void drop_sinks();
  std::vector<std::optional<context::HoldKey>> finished_calls() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<const settings::KeySink>> sinks_;
  std::size_t listened_ = 0;
  std::vector<std::optional<context::HoldKey>> finished_;
};

}  // namespace velunor::features::testing
