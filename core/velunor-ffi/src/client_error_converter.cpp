// The client error's converter, written against the client's own class: its
// cases carry protocol values that cross as their boundary mirrors and client
// enums that cross by name.
#include <optional>
#include <utility>

#include "velunor/ffi/generated/client_error_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"

namespace velunor::ffi {

namespace {

using velunor::client::error::ClientError;

template <typename T>
void write_optional(const std::optional<T>& value, ByteWriter& out) {
  out.put_tag(value.has_value());
  if (value) Converter<T>::write(*value, out);
}

void write_optional(const std::optional<std::uint16_t>& value, ByteWriter& out) {
  out.put_tag(value.has_value());
  if (value) out.put_u16(*value);
}

// An option of T: absent, present, or a failure kept by the reader.
template <typename T, typename Read>
std::optional<std::optional<T>> read_optional(ByteReader& in, Read&& read) {
  auto present = in.read_tag();
  if (!present) return std::nullopt;
  if (!*present) return std::optional<std::optional<T>>(std::in_place);
  auto value = read(in);
  if (!value) return std::nullopt;
  return std::optional<std::optional<T>>(std::in_place, std::move(*value));
}

template <typename T>
std::optional<std::optional<T>> read_optional(ByteReader& in) {
  return read_optional<T>(in, [](ByteReader& reader) { return Converter<T>::read(reader); });
}

// A case whose one payload is read by T's converter.
template <typename Case, typename T>
std::optional<ClientError> one(ByteReader& in) {
  auto value = Converter<T>::read(in);
  if (!value) return std::nullopt;
  return ClientError(Case{std::move(*value)});
}

}  // namespace

void Converter<ClientError>::write(const ClientError& value, ByteWriter& out) {
  out.put_i32(value.case_number());
  std::visit(
      [&out]<typename Case>(const Case& item) {
        if constexpr (std::is_same_v<Case, ClientError::Api>) {
          Converter<protocol::generated::ApiError>::write(item.body, out);
        } else if constexpr (std::is_same_v<Case, ClientError::UpgradeRefused>) {
          out.put_u16(item.status);
          out.put_bool(item.retryable);
        } else if constexpr (std::is_same_v<Case, ClientError::Incompatible>) {
          Converter<protocol::generated::HelloRejected>::write(item.refusal, out);
        } else if constexpr (std::is_same_v<Case, ClientError::Session>) {
          Converter<protocol::generated::SessionFailure>::write(item.failure, out);
          write_optional(item.trace_id, out);
        } else if constexpr (std::is_same_v<Case, ClientError::Disconnected>) {
          write_optional(item.code, out);
          write_optional(item.frame, out);
        } else if constexpr (std::is_same_v<Case, ClientError::OutcomeUnknown>) {
          Converter<protocol::generated::ActionId>::write(item.action, out);
        } else if constexpr (std::is_same_v<Case, ClientError::Indeterminate>) {
          Converter<client::operations::ControlOperation>::write(item.operation, out);
        } else if constexpr (std::is_same_v<Case, ClientError::Transport> || std::is_same_v<Case, ClientError::Local>) {
          Converter<decltype(item.failure)>::write(item.failure, out);
        } else if constexpr (std::is_same_v<Case, ClientError::Identity>) {
          Converter<client::error::IdentityFailure>::write(item.failure, out);
        }
      },
      value.value());
}

std::optional<ClientError> Converter<ClientError>::read(ByteReader& in) {
  const auto number = in.read_case("ClientError", 12);
  if (!number) return std::nullopt;
  switch (*number) {
    case 1:
      // Only the core hands an error body out: this read always refuses.
      return one<ClientError::Api, protocol::generated::ApiError>(in);
    case 2: {
      const auto status = in.read_u16();
      if (!status) return std::nullopt;
      const auto retryable = in.read_bool();
      if (!retryable) return std::nullopt;
      return ClientError(ClientError::UpgradeRefused{*status, *retryable});
    }
    case 3:
      return one<ClientError::Incompatible, protocol::generated::HelloRejected>(in);
    case 4: {
      // Refused, like the error body, once the report is read.
      auto failure = Converter<protocol::generated::SessionFailure>::read(in);
      if (!failure) return std::nullopt;
      auto trace = read_optional<protocol::generated::TraceId>(in);
      if (!trace) return std::nullopt;
      return ClientError(ClientError::Session{std::move(*failure), std::move(*trace)});
    }
    case 5: {
      const auto code = read_optional<std::uint16_t>(in, [](ByteReader& reader) { return reader.read_u16(); });
      if (!code) return std::nullopt;
      const auto frame = read_optional<client::close_frames::CloseFrameName>(in);
      if (!frame) return std::nullopt;
      return ClientError(ClientError::Disconnected{*code, *frame});
    }
    case 6:
      return one<ClientError::OutcomeUnknown, protocol::generated::ActionId>(in);
    case 7:
      return one<ClientError::Indeterminate, client::operations::ControlOperation>(in);
    case 8:
      return one<ClientError::Transport, client::error::TransportFailure>(in);
    case 9:
      return ClientError::cancelled();
    case 10:
      return ClientError::protocol_violation();
    case 11:
      return one<ClientError::Local, client::error::LocalFailure>(in);
    default:
      return one<ClientError::Identity, client::error::IdentityFailure>(in);
  }
}

}  // namespace velunor::ffi
