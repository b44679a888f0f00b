// The hook's request and transport as the testing library makes them: what
// their debug forms show, and the header lookup.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "velunor/ffi/testing/http_hook.hpp"

namespace velunor::ffi::http_hook_test {

client::SignedRequest signed_get() {
  client::SignedRequest request;
  request.method = "GET";
  request.path = "/v1/dictionary";
  request.query = "limit=10";
  request.body = protocol::Secret(std::string_view("private words"));
  request.headers.emplace("authorization", protocol::Secret(std::string_view("Bearer secret-token")));
  request.headers.emplace("x-velunor-device-signature", protocol::Secret(std::string_view("c2lnbmVk")));
  return request;
}

template <typename T>
std::string debug(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(HookedRequestForms, TheDebugFormNamesTheHeadersAndHidesEveryValue) {
  const testing::HookedRequest request(signed_get(), nullptr, {});
  const std::string form = debug(request);
  EXPECT_EQ(form,
            "HttpRequest { method: \"GET\", target: \"/v1/dictionary?limit=10\", headers: "
            "[\"authorization\": [REDACTED], \"x-velunor-device-signature\": [REDACTED]], "
            "body: [REDACTED 13 bytes] }");
  EXPECT_EQ(debug(testing::HookTransport(nullptr, nullptr, nullptr, {})), "HookTransport");
}

TEST(HookedRequestForms, AHeaderIsFoundUnderItsNameWithOnlyASCIILettersLowered) {
  testing::HookedRequest request(signed_get(), nullptr, {});
  struct Case {
    std::string name;
    std::optional<std::string> value;
  } const cases[] = {
      {"authorization", "Bearer secret-token"},
      {"Authorization", "Bearer secret-token"},
      {"X-Velunor-Device-SIGNATURE", "c2lnbmVk"},
      {"authorization ", std::nullopt},
      {"", std::nullopt},
      // A non-ASCII byte is not folded: no header carries it.
      {"authorizatio\xC5\x84", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(request.header(c.name), c.value) << c.name;
  EXPECT_EQ(request.target(), "/v1/dictionary?limit=10");
  auto plain = signed_get();
  plain.query.clear();
  EXPECT_EQ(testing::HookedRequest(std::move(plain), nullptr, {}).target(), "/v1/dictionary");
}

}  // namespace velunor::ffi::http_hook_test
