#pragma once

#include <memory>
#include <string>
#include <utility>

#include "velunor/features/preferences/key_value_store.hpp"
#include "velunor/ffi/generated/preference_ports.hpp"

namespace velunor::ffi::preferences {

// The shell's key-value store as the device preferences' store: one shell
// call per call, on the calling thread, its answer passed back unchanged. A
// core implementation handed over in place of the shell's is called the
// same way, directly.
class StoreBridge final : public features::preferences::KeyValueStore {
 public:
  explicit StoreBridge(std::shared_ptr<generated::KeyValueStore> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "StoreBridge"; }

  bool contains(const std::string& key) override { return shell_->contains(key); }
  std::optional<bool> get_bool(const std::string& key) override { return shell_->get_bool(key); }
  std::optional<std::int64_t> get_int(const std::string& key) override { return shell_->get_int(key); }
  std::optional<std::string> get_text(const std::string& key) override { return shell_->get_text(key); }
  std::optional<std::vector<std::string>> get_texts(const std::string& key) override { return shell_->get_texts(key); }
  void set_bool(const std::string& key, bool value) override { shell_->set_bool(key, value); }
  void set_int(const std::string& key, std::int64_t value) override { shell_->set_int(key, value); }
  void set_text(const std::string& key, const std::string& value) override { shell_->set_text(key, value); }
  void set_texts(const std::string& key, const std::vector<std::string>& value) override {
    shell_->set_texts(key, value);
  }
  void remove(const std::string& key) override { shell_->remove(key); }

 private:
  std::shared_ptr<generated::KeyValueStore> shell_;
};

}  // namespace velunor::ffi::preferences
