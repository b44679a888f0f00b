#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::testing {

// The embedded recognisers of the test program, loaded once for all its
// tests and only by a test that dictates (loading the model is most of a
// short test's time): each one is lent to a service's pool and comes back
// when the pool lets it go.
class LentRecogniser final : public recognition::Recogniser {
 public:
  static recognition::RecogniserFactory factory() {
    return []() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      std::unique_ptr<recognition::Recogniser> inner;
      {
        std::lock_guard lock(mutex());
        if (!shelf().empty()) {
          inner = std::move(shelf().back());
          shelf().pop_back();
        }
      }
      if (!inner) {
        auto made = recognition::pocketsphinx_recognisers({})();
        if (!made) return std::unexpected(made.error());
        inner = std::move(*made);
      }
      return std::make_unique<LentRecogniser>(std::move(inner));
    };
  }

  explicit LentRecogniser(std::unique_ptr<recognition::Recogniser> inner) : inner_(std::move(inner)) {}
  ~LentRecogniser() override {
    std::lock_guard lock(mutex());
    shelf().push_back(std::move(inner_));
  }
  void begin() override { inner_->begin(); }
  void accept(std::span<const std::int16_t> samples) override { inner_->accept(samples); }
  std::string partial() override { return inner_->partial(); }
  std::string finish() override { return inner_->finish(); }
  bool formats_text() const override { return inner_->formats_text(); }

 private:
  static std::mutex& mutex() {
    static std::mutex held;
    return held;
  }
  static std::vector<std::unique_ptr<recognition::Recogniser>>& shelf() {
    static std::vector<std::unique_ptr<recognition::Recogniser>> held;
    return held;
  }
  std::unique_ptr<recognition::Recogniser> inner_;
};

}  // namespace velunor::service::testing
