#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "values/shell_values.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/generated/values_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/session/testing/in_memory_field.hpp"

// The shell's side of a direct write, as the shell's executor holds it: its
// reads of the written field behind a real ReadbackReads table, and the
// readback exports called through the C header with the bytes the shell
// writes and reads. Values the core hands out only are read field by field,
// as the shell's reader does.
namespace velunor::ffi::testing::direct {

namespace pg = protocol::generated;
using session::execution::readback::DirectWrite;
using session::execution::readback::InsertionTrace;
using session::execution::readback::InsertionVerdict;
using session::execution::readback::Readback;
using session::execution::readback::WriteOutcome;
using session::target::Utf16Range;

inline std::string status_text(const CoreCallStatus& status) {
  if (status.code == 0) return "0";
  const auto bytes = received(status.error_buf);
  return std::to_string(int{status.code}) + " " + std::string(bytes.begin(), bytes.end());
}

// The shell's reads of one field: every handle the shell minted for it maps
// to the same reads, and the core's release of a handle removes it.
struct FieldReads {
  explicit FieldReads(std::shared_ptr<session::testing::InMemoryField> written)
      : field(std::move(written)), reads(field->context_reads(field->captured())) {}
  std::shared_ptr<session::testing::InMemoryField> field;
  std::shared_ptr<session::ports::ContextReads> reads;
  bool detail = false;
  int detail_asked = 0;
};

class ReadsShell {
 public:
  // A new odd handle for the reads.
  static std::uint64_t add(const std::shared_ptr<FieldReads>& reads) {
    const std::lock_guard lock(mutex());
    const std::uint64_t handle = next()++ * 2 + 1;
    held()[handle] = reads;
    return handle;
  }
  static std::size_t held_count() {
    const std::lock_guard lock(mutex());
    return held().size();
  }
  static void install() { velunor_ffi_fn_init_callback_vtable_readbackreads(&table); }

 private:
  static std::shared_ptr<FieldReads> at(std::uint64_t handle) {
    const std::lock_guard lock(mutex());
    return held().at(handle);
  }
  static std::mutex& mutex() {
    static std::mutex made;
    return made;
  }
  static std::map<std::uint64_t, std::shared_ptr<FieldReads>>& held() {
    static std::map<std::uint64_t, std::shared_ptr<FieldReads>> made;
    return made;
  }
  static std::uint64_t& next() {
    static std::uint64_t made = 1000;
    return made;
  }

  static inline const ReadbackReadsCallbackTable table{
      [](std::uint64_t handle) {
        const std::lock_guard lock(mutex());
        held().erase(handle);
      },
      [](std::uint64_t handle) { return add(at(handle)); },
      [](std::uint64_t handle, CoreBuffer* result, CoreCallStatus*) {
        *result = shell_buffer(lowered(at(handle)->reads->recheck()));
      },
      [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = 1; },
      [](std::uint64_t handle, CoreBuffer* result, CoreCallStatus*) {
        *result = shell_buffer(optional_bytes(at(handle)->reads->document_length()));
      },
      [](std::uint64_t handle, CoreBuffer range, CoreBuffer* result, CoreCallStatus*) {
        const auto asked = lifted_value<Utf16Range>(range);
        const auto units = at(handle)->reads->text(asked.start, asked.end);
        if (!units) {
          *result = shell_buffer({0});
          return;
        }
        Bytes out{1};
        const auto items = sequence_bytes(std::vector<std::uint16_t>(units->begin(), units->end()));
        out.insert(out.end(), items.begin(), items.end());
        *result = shell_buffer(out);
      },
      [](std::uint64_t handle, CoreBuffer* result, CoreCallStatus*) {
        *result = shell_buffer(optional_bytes(at(handle)->reads->selected_range()));
      },
      [](std::uint64_t handle, std::int8_t* result, CoreCallStatus*) {
        const auto reads = at(handle);
        ++reads->detail_asked;
        *result = reads->detail ? 1 : 0;
      },
  };
};

// The target and the anchor as the shell writes them (the core only reads
// these two).
inline Bytes target_bytes(const pg::TargetId& target_id, session::target::InsertionRoute route, pg::TargetRole role,
                          bool clipboard) {
  return bytes({text(target_id.text()), lowered(route), lowered(role), {static_cast<std::uint8_t>(clipboard)}});
}
inline Bytes anchor_bytes(const session::execution::readback::ReadbackAnchor& anchor) {
  return bytes({text(anchor.action_id.text()), text(anchor.target_id.text()), lowered(anchor.range),
                optional_bytes(anchor.span), optional_bytes(anchor.window_digest), optional_bytes(anchor.around_digest),
                optional_bytes(anchor.selected_digest), optional_bytes(anchor.document_length), lowered(anchor.tier)});
}

// A core object's handle the shell holds: each call hands over a fresh
// clone, and the shell's own handle is released at the end.
struct Held {
  using Clone = std::uint64_t (*)(std::uint64_t, CoreCallStatus*);
  using Free = void (*)(std::uint64_t, CoreCallStatus*);
  Held(std::uint64_t held, Clone cloning, Free freeing) : handle(held), clone_(cloning), free_(freeing) {}
  Held(Held&& other) noexcept : handle(std::exchange(other.handle, 0)), clone_(other.clone_), free_(other.free_) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    CoreCallStatus status{};
    if (handle != 0) free_(handle, &status);
  }
  std::uint64_t clone() const {
    CoreCallStatus status{};
    return clone_(handle, &status);
  }
  std::uint64_t handle;

 private:
  Clone clone_;
  Free free_;
};

inline Held extra_read() {
  CoreCallStatus status{};
  const auto handle = velunor_ffi_fn_constructor_readbackextraread_new(&status);
  EXPECT_EQ(status_text(status), "0");
  return Held(handle, velunor_ffi_fn_clone_readbackextraread, velunor_ffi_fn_free_readbackextraread);
}

template <typename T>
T read_value(ByteReader& in) {
  auto value = Converter<T>::read(in);
  EXPECT_TRUE(value);
  return std::move(*value);
}
inline std::optional<std::uint64_t> read_optional_handle(ByteReader& in) {
  const auto present = in.read_tag();
  if (!present || !*present) return std::nullopt;
  return in.read_u64();
}

// The planned write, or why none can be made.
struct Planned {
  std::optional<DirectWrite> write;
  InsertionTrace trace;
  std::optional<pg::ActionFailureReason> refused;
};
inline Planned plan_write(const pg::DictationAction& action, const Bytes& target, const Bytes& anchor,
                          const InsertionTrace& trace) {
  CoreCallStatus status{};
  const auto answer =
      received(velunor_ffi_fn_func_insertion_plan_write(shell_buffer(lowered(action)), shell_buffer(target),
                                                        shell_buffer(anchor), shell_buffer(lowered(trace)), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  Planned planned;
  if (in.read_i32() == 1) {
    planned.write = read_value<DirectWrite>(in);
    planned.trace = read_value<InsertionTrace>(in);
  } else {
    planned.refused = read_value<pg::ActionFailureReason>(in);
  }
  EXPECT_EQ(in.remaining(), 0u);
  return planned;
}

struct First {
  InsertionVerdict verdict = InsertionVerdict::applied();
  InsertionTrace trace;
  std::optional<Held> pending;
};
inline First after_write(const DirectWrite& planned, const Bytes& target, WriteOutcome write, bool attempted,
                         std::uint64_t reads, const Held& extra, const InsertionTrace& trace) {
  CoreCallStatus status{};
  const auto answer = received(velunor_ffi_fn_func_insertion_after_write(
      shell_buffer(lowered(planned)), shell_buffer(target), shell_buffer(lowered(write)), attempted ? 1 : 0, reads,
      extra.clone(), shell_buffer(lowered(trace)), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  First first{read_value<InsertionVerdict>(in), read_value<InsertionTrace>(in), std::nullopt};
  if (const auto pending = read_optional_handle(in)) {
    first.pending.emplace(*pending, velunor_ffi_fn_clone_pendingreadback, velunor_ffi_fn_free_pendingreadback);
  }
  EXPECT_EQ(in.remaining(), 0u);
  return first;
}

inline std::optional<Held> settle(const InsertionTrace& trace, const Held& pending) {
  CoreCallStatus status{};
  const auto answer =
      received(velunor_ffi_fn_func_insertion_settle(shell_buffer(lowered(trace)), pending.clone(), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  const auto handle = read_optional_handle(in);
  if (!handle) return std::nullopt;
  return Held(*handle, velunor_ffi_fn_clone_readbacksettle, velunor_ffi_fn_free_readbacksettle);
}

inline std::optional<std::uint32_t> next_sleep_ms(const Held& settle) {
  CoreCallStatus status{};
  const auto answer = received(velunor_ffi_fn_method_readbacksettle_next_sleep_ms(settle.clone(), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  const auto present = in.read_tag();
  if (!present || !*present) return std::nullopt;
  return in.read_u32();
}

inline void polled(const Held& settle, const Readback& readback) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_readbacksettle_polled(settle.clone(), shell_buffer(lowered(readback)), &status);
  EXPECT_EQ(status_text(status), "0");
}

struct Settled {
  InsertionVerdict verdict = InsertionVerdict::applied();
  InsertionTrace trace;
};
inline Settled finish(const Held& settle, const InsertionTrace& trace) {
  CoreCallStatus status{};
  const auto answer =
      received(velunor_ffi_fn_method_readbacksettle_finish(settle.clone(), shell_buffer(lowered(trace)), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  Settled settled{read_value<InsertionVerdict>(in), read_value<InsertionTrace>(in)};
  EXPECT_EQ(in.remaining(), 0u);
  return settled;
}

struct Reread {
  Readback readback = Readback::unchanged();
  InsertionTrace trace;
};
inline Reread reread(const Held& pending, const InsertionTrace& trace) {
  CoreCallStatus status{};
  const auto answer =
      received(velunor_ffi_fn_method_pendingreadback_reread(pending.clone(), shell_buffer(lowered(trace)), &status));
  EXPECT_EQ(status_text(status), "0");
  ByteReader in(answer);
  Reread again{read_value<Readback>(in), read_value<InsertionTrace>(in)};
  EXPECT_EQ(in.remaining(), 0u);
  return again;
}

inline bool trace_says(std::int8_t (*entry)(CoreBuffer, CoreCallStatus*), const InsertionTrace& trace) {
  CoreCallStatus status{};
  const bool answer = entry(shell_buffer(lowered(trace)), &status) != 0;
  EXPECT_EQ(status_text(status), "0");
  return answer;
}

}  // namespace velunor::ffi::testing::direct
