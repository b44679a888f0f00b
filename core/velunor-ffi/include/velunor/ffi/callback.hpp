#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "velunor/ffi/converter.hpp"
#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/lift_error.hpp"

// What every generated callback proxy calls: the cell of a registered table,
// the places the shell answers into, and the rules that turn the shell's
// status and answer into the method's result.
namespace velunor::ffi {

// The start of the reason when the shell's declared error could not be read.
inline constexpr std::string_view error_lift_prefix = "Failed to lift the callback's error from the boundary buffer: ";

// Stops: a table used before the shell registered it; a method without a
// declared error answered with one; any other failure of such a method.
[[noreturn]] void foreign_table_not_set(std::string_view interface) noexcept;
[[noreturn]] void callback_returned_error() noexcept;
[[noreturn]] void callback_failure(std::string_view reason) noexcept;

// The display of an unexpected failure of the shell: its name and the
// reason in quotes.
std::string unexpected_callback_display(std::string_view reason);

// The shell's table of one interface. Registration stores it with release
// ordering and every call loads it with acquire, so a proxy on another
// thread sees the whole table; a second registration replaces the first.
template <typename Table>
class TableCell {
 public:
  void store(const Table* table) noexcept { table_.store(table, std::memory_order_release); }

  const Table& load(std::string_view interface) const noexcept {
    const Table* table = table_.load(std::memory_order_acquire);
    if (table == nullptr) foreign_table_not_set(interface);
    return *table;
  }

 private:
  std::atomic<const Table*> table_{nullptr};
};

// A fresh status: code 0 and a buffer without data.
inline CoreCallStatus callback_status() noexcept { return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}}; }

// The place a serialised answer is written to; what the answer leaves
// untaken is released.
class BufferPlace {
 public:
  BufferPlace() = default;
  BufferPlace(const BufferPlace&) = delete;
  BufferPlace& operator=(const BufferPlace&) = delete;
  ~BufferPlace() {
    if (!taken_) release_buffer(buffer_);
  }

  CoreBuffer* get() noexcept { return &buffer_; }
  CoreBuffer take() noexcept {
    taken_ = true;
    return buffer_;
  }

 private:
  CoreBuffer buffer_{0, 0, nullptr};
  bool taken_ = false;
};

// Whole-value forms of a text and of a Boolean answer.
CoreBuffer lower_text(std::string_view text);
std::expected<std::string, LiftError> lift_text(CoreBuffer buffer);
std::expected<bool, LiftError> lift_bool(std::int8_t byte);

// The shell's message of an unexpected failure: the error buffer's bytes as
// text (the buffer is released).
std::string failure_reason(CoreBuffer error);

// The result of a method without a declared error: the answer, or the
// process stops. lift() reads the answer once the status says success.
template <typename Lift>
auto fatal_outcome(CoreCallStatus& status, Lift&& lift) {
  if (status.code == 1) callback_returned_error();
  if (status.code != 0) callback_failure(failure_reason(status.error_buf));
  auto answer = std::forward<Lift>(lift)();
  if (!answer) callback_failure(answer.error().display());
  if constexpr (!std::is_void_v<typename decltype(answer)::value_type>) return std::move(*answer);
}

// The result of a method with the declared error E: the answer, the shell's
// error, or an unexpected failure turned into E by E's own rule.
template <typename E, typename Lift>
auto declared_outcome(CoreCallStatus& status, Lift&& lift)
    -> std::expected<typename std::invoke_result_t<Lift>::value_type, E> {
  using Value = typename std::invoke_result_t<Lift>::value_type;
  if (status.code == 0) {
    auto answer = std::forward<Lift>(lift)();
    if (!answer) return std::unexpected(Converter<E>::unexpected_failure(answer.error().display()));
    if constexpr (std::is_void_v<Value>) {
      return {};
    } else {
      return std::move(*answer);
    }
  }
  if (status.code == 1) {
    auto error = try_lift<E>(status.error_buf);
    if (error) return std::unexpected(std::move(*error));
    return std::unexpected(Converter<E>::unexpected_failure(std::string(error_lift_prefix) + error.error().display()));
  }
  return std::unexpected(Converter<E>::unexpected_failure(failure_reason(status.error_buf)));
}

}  // namespace velunor::ffi
