#pragma once

#include <expected>
#include <span>
#include <string_view>
#include <utility>

#include "velunor/client/http/http_transport.hpp"
#include "velunor/protocol/endpoints/catalogue.hpp"
#include "velunor/protocol/proof/target.hpp"

namespace velunor::client::http::endpoint_target {

// A path parameter: its name (as the template spells it after ":") and its
// raw value.
using PathParameter = std::pair<std::string_view, std::string_view>;

// The request target of an operation: each ":name" segment of the
// descriptor's path template takes the value of the parameter of that name
// (percent-encoded by the target builder), the query is built from the
// pairs. Local(invalidInput) when the parameter names repeat, a template
// segment names an unknown or an already used parameter, a parameter is left
// unused, or the target builder refuses a segment or query pair.
std::expected<protocol::proof::RequestTarget, ClientError> request_target(
    const protocol::endpoints::EndpointDescriptor& descriptor,
    std::span<const protocol::proof::RequestTarget::QueryPair> query, std::span<const PathParameter> parameters);

}  // namespace velunor::client::http::endpoint_target
