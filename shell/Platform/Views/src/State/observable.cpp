#include "VelunorPlatform/Views/State/observable.hpp"

#include <algorithm>

namespace VelunorPlatform::Views {
namespace {

thread_local ObservationScope* innermost = nullptr;

class OneShotSink final : public ObservationSink {
 public:
  explicit OneShotSink(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  void valueChanged() override {
    if (!onChange_) return;
    auto fire = std::move(onChange_);
    onChange_ = nullptr;
    fire();
  }

 private:
  std::function<void()> onChange_;
};

}  // namespace

ObservationScope::ObservationScope(std::weak_ptr<ObservationSink> sink) : sink_(std::move(sink)), outer_(innermost) {
  innermost = this;
}

ObservationScope::~ObservationScope() { innermost = outer_; }

std::weak_ptr<ObservationSink> ObservationScope::current() {
  return innermost != nullptr ? innermost->sink_ : std::weak_ptr<ObservationSink>{};
}

void ObserverList::recordRead() {
  auto sink = ObservationScope::current();
  if (sink.expired()) return;
  const bool known = std::ranges::any_of(
      readers_, [&](const auto& reader) { return !reader.owner_before(sink) && !sink.owner_before(reader); });
  if (!known) readers_.push_back(std::move(sink));
}

void ObserverList::notify() {
  auto readers = std::move(readers_);
  readers_.clear();
  for (const auto& reader : readers) {
    if (auto sink = reader.lock()) sink->valueChanged();
  }
}

std::shared_ptr<void> trackOnce(const std::function<void()>& read, std::function<void()> onChange) {
  auto sink = std::make_shared<OneShotSink>(std::move(onChange));
  {
    ObservationScope scope(sink);
    read();
  }
  return sink;
}

}  // namespace VelunorPlatform::Views
