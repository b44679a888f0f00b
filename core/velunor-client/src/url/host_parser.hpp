#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velunor/client/url/whatwg_url.hpp"

namespace velunor::client::url::host_parser {

// The serialised host of a special URL from the raw text between the
// authority's "@" (if any) and its port or path: an IPv6 literal "[...]", an
// IPv4 address (any form that ends in a number), or a domain mapped to ASCII.
std::expected<std::string, UrlError> parse(std::string_view input);

}  // namespace velunor::client::url::host_parser
