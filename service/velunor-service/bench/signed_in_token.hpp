#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/service_client.hpp"
#include "support/shown_codes.hpp"
#include "velunor/client/http/default_http_transport.hpp"

namespace velunor::service::bench {

// A sign-in to the service at `origin` with the code it showed in `codes`,
// as a person's client makes it: the account's access token.
inline std::string signed_in_token(async::CoreRuntime& runtime, const client::http::DefaultHttpTransport& transport,
                                   const std::string& origin, testing::ShownCodes& codes, std::string_view email) {
  const auto post = [&](std::string path, std::string body) {
    client::SignedRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = protocol::Secret(body);
    request.origin = origin;
    request.deadline = async::Duration::from_seconds(30);
    auto answer = testing::run(runtime, transport.send(std::move(request)));
    if (!answer) throw std::runtime_error("a sign-in request failed");
    return answer->body;
  };
  const auto attempt =
      testing::text_member(post("/auth/email-code", R"({"email":")" + std::string(email) + R"("})"), "attemptId");
  return testing::text_member(
      post("/auth/verify", R"({"attemptId":")" + attempt + R"(","code":")" + codes.last_code(attempt) + R"("})"),
      "accessToken");
}

}  // namespace velunor::service::bench
