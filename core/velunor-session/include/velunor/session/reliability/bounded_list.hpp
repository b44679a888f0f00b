#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

namespace velunor::session::reliability {

// A list that keeps only its newest entries: appending past the bound drops
// the oldest.
template <class T>
class BoundedList {
 public:
  explicit BoundedList(std::size_t bound) noexcept : bound_(bound) {}

  void push(T value) {
    entries_.push_back(std::move(value));
    while (entries_.size() > bound_) entries_.pop_front();
  }
  template <class Predicate>
  bool any(Predicate predicate) const {
    return std::ranges::any_of(entries_, predicate);
  }
  bool contains(const T& value) const { return std::ranges::find(entries_, value) != entries_.end(); }
  void clear() noexcept { entries_.clear(); }

 private:
  std::size_t bound_;
  std::deque<T> entries_;
};

}  // namespace velunor::session::reliability
