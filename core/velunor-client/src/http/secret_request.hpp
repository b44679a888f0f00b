#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <string>

#include "velunor/protocol/secret.hpp"

namespace velunor::client::http {

// An HTTP request as the transport holds it while sending: its header fields
// carry the bearer token and the proof, and its body may carry what the user
// wrote, so every block of both is cleared before it is given back.
// `Upstream` is where the blocks come from (a test looks at what comes back).
template <template <class> class Upstream = std::allocator>
using SecretRequestOn = boost::beast::http::request<
    boost::beast::http::basic_string_body<char, std::char_traits<char>, protocol::WipingAllocator<char, Upstream>>,
    boost::beast::http::basic_fields<protocol::WipingAllocator<char, Upstream>>>;

using SecretRequest = SecretRequestOn<>;

}  // namespace velunor::client::http
