#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/failures.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/http/endpoint_target.hpp"
#include "velunor/client/http/response.hpp"

namespace velunor::client::http {
namespace {

const std::string kTrace = "4bf92f3577b34da6a3ce929d0e0e4736";
const std::string kParent = "00f067aa0ba902b7";

struct TraceCase {
  const char* name;
  std::optional<std::string> header;
  bool gives_trace;
};

TEST(ResponseCorrelation, ReadsOnlyTheVersion00TraceForm) {
  const std::vector<TraceCase> cases = {
      {"lower-case version 00", "00-" + kTrace + "-" + kParent + "-01", true},
      {"flags 00", "00-" + kTrace + "-" + kParent + "-00", true},
      {"absent", std::nullopt, false},
      {"upper-case digits", "00-4BF92F3577B34DA6A3CE929D0E0E4736-" + kParent + "-01", false},
      {"version 01", "01-" + kTrace + "-" + kParent + "-01", false},
      {"fifth part", "00-" + kTrace + "-" + kParent + "-01-00", false},
      {"all-zero parent id", "00-" + kTrace + "-0000000000000000-01", false},
      {"all-zero trace id", "00-" + std::string(32, '0') + "-" + kParent + "-01", false},
      {"short trace id", "00-" + kTrace.substr(1) + "-" + kParent + "-01", false},
      {"one-digit flags", "00-" + kTrace + "-" + kParent + "-1", false},
      {"three parts", "00-" + kTrace + "-" + kParent, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto correlation = ResponseCorrelation::from_headers(c.header, std::nullopt);
    EXPECT_EQ(correlation.trace_id.has_value(), c.gives_trace) << c.name;
    if (c.gives_trace) {
      EXPECT_EQ(correlation.trace_id->text(), kTrace) << c.name;
    }
    EXPECT_FALSE(correlation.edge_request_id) << c.name;
  }
}

TEST(ResponseCorrelation, ReadsTheEdgeRequestIdIndependentlyOfTheTrace) {
  const std::string trace = "00-" + kTrace + "-" + kParent + "-01";
  const struct {
    std::string header;
    bool gives_id;
  } cases[] = {
      {"abc_DEF-123", true}, {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
      {"abc.def", false},    {"abc def", false},           {"", false},
  };
  for (const auto& c : cases) {
    const auto correlation = ResponseCorrelation::from_headers(trace, c.header);
    EXPECT_EQ(correlation.edge_request_id.has_value(), c.gives_id) << c.header;
    if (c.gives_id) {
      EXPECT_EQ(correlation.edge_request_id->text(), c.header);
    }
    EXPECT_TRUE(correlation.trace_id) << c.header;
  }
  EXPECT_EQ(ResponseCorrelation::from_headers("garbage", "edge-1").edge_request_id->text(), "edge-1");
}

TEST(CorrelationCell, KeepsTheFirstValue) {
  CorrelationCell cell;
  EXPECT_FALSE(cell.get());
  EXPECT_TRUE(cell.fill(ResponseCorrelation::from_headers(std::nullopt, "first")));
  EXPECT_FALSE(cell.fill(ResponseCorrelation::from_headers(std::nullopt, "second")));
  EXPECT_EQ(cell.get()->edge_request_id->text(), "first");
}

TEST(ExactUrl, JoinsOriginAndTargetByteForByte) {
  const std::vector<protocol::proof::RequestTarget::QueryPair> query = {{"limit", "20"}, {"cursor", "a b"}};
  const std::vector<std::string_view> segments = {"v1", "devices"};
  const auto target = protocol::proof::RequestTarget::from_parts(segments, query);
  ASSERT_TRUE(target);
  const auto url = default_http_transport::exact_url("https://api.example.com", *target);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://api.example.com/v1/devices?cursor=a%20b&limit=20");

  EXPECT_EQ(default_http_transport::exact_url("https://api.example.com:8443", "/v1/devices", "").value(),
            "https://api.example.com:8443/v1/devices");
  EXPECT_EQ(default_http_transport::exact_url("http://127.0.0.1:1234", "/", "").value(), "http://127.0.0.1:1234/");
}

TEST(ExactUrl, RefusesWhatTheParserWouldChange) {
  const struct {
    const char* origin;
    const char* path;
    const char* query;
  } cases[] = {
      {"https://API.example.com", "/v1/devices", ""},       // host is lower-cased
      {"https://api.example.com:443", "/v1/devices", ""},   // default port dropped
      {"https://api.example.com", "/v1/./devices", ""},     // dot segment resolved
      {"https://api.example.com", "/v1/a b", ""},           // space encoded
      {"https://api.example.com", "/v1/devices", "a=b#c"},  // fragment split off
      {"https://api.example.com", "/v1/devices?x", "y"},    // path carries a query
      {"https://api.example.com/", "/v1/devices", ""},      // origin with a path
      {"api.example.com", "/v1/devices", ""},               // no scheme
      {"https://", "/v1/devices", ""},                      // no host
      {"https://api.example.com", "v1/devices", ""},        // path without "/"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_http_transport::exact_url(c.origin, c.path, c.query), std::unexpected(failures::configuration()))
        << c.origin << " " << c.path << " " << c.query;
  }
}

TEST(EndpointTarget, FillsPathParametersFromTheTemplate) {
  protocol::endpoints::EndpointDescriptor descriptor;
  descriptor.path = "/v1/devices/:deviceId";
  using Params = std::vector<endpoint_target::PathParameter>;

  const Params one = {{"deviceId", "a/b c"}};
  const auto target = endpoint_target::request_target(descriptor, {}, one);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path(), "/v1/devices/a%2Fb%20c");
  EXPECT_EQ(target->query(), "");

  const std::vector<protocol::proof::RequestTarget::QueryPair> query = {{"q", "x"}};
  EXPECT_EQ(endpoint_target::request_target(descriptor, query, one)->text(), "/v1/devices/a%2Fb%20c?q=x");

  const Params refused[] = {
      {},                                      // none
      {{"deviceId", "a"}, {"deviceId", "b"}},  // named twice
      {{"deviceId", "a"}, {"extra", "b"}},     // one left unused
      {{"device", "a"}},                       // unknown name
      {{"deviceId", ""}},                      // empty segment
      {{"deviceId", ".."}},                    // dot segment
  };
  for (const auto& parameters : refused) {
    EXPECT_EQ(endpoint_target::request_target(descriptor, {}, parameters), std::unexpected(failures::invalid_input()));
  }

  descriptor.path = "/v1/:id/x/:id";
  const Params repeated = {{"id", "a"}};
  EXPECT_EQ(endpoint_target::request_target(descriptor, {}, repeated), std::unexpected(failures::invalid_input()));
}

TEST(EndpointTarget, BuildsEveryCatalogueOperationWithoutParameters) {
  using protocol::endpoints::Operation;
  const auto& list = protocol::endpoints::descriptor(Operation::ListDevices);
  const auto target = endpoint_target::request_target(list, {}, {});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path(), list.path);

  const auto& revoke = protocol::endpoints::descriptor(Operation::RevokeDevice);
  ASSERT_NE(revoke.path.find(':'), std::string::npos);
  EXPECT_EQ(endpoint_target::request_target(revoke, {}, {}), std::unexpected(failures::invalid_input()));
}

}  // namespace
}  // namespace velunor::client::http
