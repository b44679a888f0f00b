#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/service/http/message.hpp"

namespace velunor::service::api::refusal {

// The error bodies of the control API, each with its status. Reasons,
// resources and rules are the protocol's literals.
http::HttpAnswer unauthenticated(std::string_view reason);
http::HttpAnswer device_proof_rejected(std::string_view reason);
http::HttpAnswer forbidden(std::string_view reason);
http::HttpAnswer not_found(std::string_view resource);
http::HttpAnswer conflict(std::string_view reason);
http::HttpAnswer limit_exceeded(std::string_view resource, std::int64_t max);
http::HttpAnswer request_too_large(std::size_t max_bytes);
http::HttpAnswer validation_failed(std::string_view field, std::string_view rule);
// The first failure of a strict decode, as the field and rule it names.
http::HttpAnswer validation_failed(const protocol::runtime::DecodeError& error);
http::HttpAnswer service_unavailable(std::string_view reason);
http::HttpAnswer server_overloaded(std::int64_t retry_after_ms);
// RateLimited, to be tried again after the wait (at least a millisecond).
http::HttpAnswer rate_limited(std::int64_t retry_after_ms);
http::HttpAnswer internal_error();

}  // namespace velunor::service::api::refusal
