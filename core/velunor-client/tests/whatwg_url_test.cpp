#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "velunor/client/url/whatwg_url.hpp"

namespace velunor::client::url {
namespace {

using namespace std::string_literals;

struct Serialised {
  std::string input;
  std::string href;
};

// Expected serialisations are those of a WHATWG-conforming parser.
const Serialised serialised[] = {
    // Scheme, slashes and backslashes.
    {"http://example.com", "http://example.com/"},
    {"HTTP://EXAMPLE.COM/A", "http://example.com/A"},
    {"hTtPs://Example.com:443/", "https://example.com/"},
    {"http:example.com/a", "http://example.com/a"},
    {"https:////example.com///", "https://example.com///"},
    {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
    {"ws://example.com:80/chat", "ws://example.com/chat"},
    {"wss://example.com:443", "wss://example.com/"},
    {"wss://example.com:80", "wss://example.com:80/"},
    {"http://example.com:443/", "http://example.com:443/"},
    // Stripped C0 controls and spaces; removed tabs and newlines.
    {"  \t http://example.com/ \n ", "http://example.com/"},
    {"\x01http://example.com/a\x7f\x1f", "http://example.com/a%7F"},
    {"\0http://example.com/\0"s, "http://example.com/"},
    {"ht\ttp://exa\nmple.com/pa\rth", "http://example.com/path"},
    {"http://example.com/a b ", "http://example.com/a%20b"},
    // User information.
    {"http://user:pass@example.com/", "http://user:pass@example.com/"},
    {"http://user@example.com", "http://user@example.com/"},
    {"http://:pass@example.com", "http://:pass@example.com/"},
    {"http://@example.com", "http://example.com/"},
    {"http://user:@example.com", "http://user@example.com/"},
    {"http://a:b@c:d@example.com/", "http://a:b%40c%3Ad@example.com/"},
    {"http://a@b:c@example.com/", "http://a%40b:c@example.com/"},
    {"http://us er;x=1@example.com", "http://us%20er%3Bx%3D1@example.com/"},
    {"http://a'b`{}@example.com", "http://a'b%60%7B%7D@example.com/"},
    {"http://\xC3\xBC@example.com", "http://%C3%BC@example.com/"},
    {"http://example.com\\@evil.example/", "http://example.com/@evil.example/"},
    {"http://example.com?@evil.example", "http://example.com/?@evil.example"},
    {"http://example.com#@evil.example", "http://example.com/#@evil.example"},
    // Domains: lower case, percent-decoded, mapped to ASCII.
    {"http://ex%41mple.COM", "http://example.com/"},
    {"http://example%2Ecom/", "http://example.com/"},
    {"http://a..b/", "http://a..b/"},
    {"http://example.com./", "http://example.com./"},
    {"http://a_b-c.example/", "http://a_b-c.example/"},
    {"http://foo.bar.1a/", "http://foo.bar.1a/"},
    {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
    {"http://b\xC3\xBC"
     "cher.example/",
     "http://xn--bcher-kva.example/"},
    {"http://fa\xC3\x9F.example/", "http://xn--fa-hia.example/"},
    {"http://\xE2\x98\x95.example/", "http://xn--53h.example/"},
    {"http://%E2%98%95.example/", "http://xn--53h.example/"},
    {"http://\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\xA1\xEF\xBC\xAD\xEF\xBC\xB0\xEF\xBC\xAC\xEF\xBC\xA5"
     "\xE3\x80\x82"
     "com/",
     "http://example.com/"},
    // IPv4 in every form that ends in a number.
    {"http://127.0.0.1/", "http://127.0.0.1/"},
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://0x7F000001/", "http://127.0.0.1/"},
    {"http://2130706433/", "http://127.0.0.1/"},
    {"http://0177.0.0.01/", "http://127.0.0.1/"},
    {"http://192.168.257/", "http://192.168.1.1/"},
    {"http://10.1/", "http://10.0.0.1/"},
    {"http://1.2.3.4./", "http://1.2.3.4/"},
    {"http://0/", "http://0.0.0.0/"},
    {"http://0x/", "http://0.0.0.0/"},
    {"http://%30x%37f.0.0.1/", "http://127.0.0.1/"},
    {"http://4294967295/", "http://255.255.255.255/"},
    {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
    // IPv6, compressed at the first longest run of zeros.
    {"http://[::1]/", "http://[::1]/"},
    {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/"},
    {"http://[1:0::]/", "http://[1::]/"},
    {"http://[::]/", "http://[::]/"},
    {"http://[2001:DB8:0:0:8:800:200C:417A]/", "http://[2001:db8::8:800:200c:417a]/"},
    {"http://[0:0:1:0:0:0:0:1]/", "http://[0:0:1::1]/"},
    {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
    {"http://[1:0:0:0:2:0:0:0]/", "http://[1::2:0:0:0]/"},
    {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    {"http://[1:2:3:4:5:6:7:8]:8443/", "http://[1:2:3:4:5:6:7:8]:8443/"},
    // Ports.
    {"http://example.com:/", "http://example.com/"},
    {"http://example.com:0080/", "http://example.com/"},
    {"http://example.com:65535", "http://example.com:65535/"},
    {"https://example.com:0", "https://example.com:0/"},
    // Paths: dot segments in every spelling, the path percent-encode set.
    {"http://example.com/a/./b/../c", "http://example.com/a/c"},
    {"http://example.com/a/%2e/b/%2E%2e/c", "http://example.com/a/c"},
    {"http://example.com/a/.%2E/b", "http://example.com/b"},
    {"http://example.com/a/%2e./b", "http://example.com/b"},
    {"http://example.com/..", "http://example.com/"},
    {"http://example.com/a/..", "http://example.com/"},
    {"http://example.com/a/.", "http://example.com/a/"},
    {"http://example.com/a/%2e", "http://example.com/a/"},
    {"http://example.com/a/..?q", "http://example.com/?q"},
    {"http://example.com/../../x", "http://example.com/x"},
    {"http://example.com//a//", "http://example.com//a//"},
    {"http://example.com/a\\..\\b", "http://example.com/b"},
    {"http://example.com/a..b/...", "http://example.com/a..b/..."},
    {"http://example.com/a%2fb/%zz/%", "http://example.com/a%2fb/%zz/%"},
    {"http://example.com/\"<>`{}^|'", "http://example.com/%22%3C%3E%60%7B%7D%5E|'"},
    {"http://example.com/\xC3\xBC/\xE2\x80\xA6", "http://example.com/%C3%BC/%E2%80%A6"},
    // Queries: the special-query set.
    {"http://example.com?q=1", "http://example.com/?q=1"},
    {"http://example.com/?", "http://example.com/?"},
    {"http://example.com/?a b\"<>'`{}^|", "http://example.com/?a%20b%22%3C%3E%27`{}^|"},
    {"http://example.com/?\xC3\xBC=%zz/..?", "http://example.com/?%C3%BC=%zz/..?"},
    // Fragments: the fragment set.
    {"http://example.com/#", "http://example.com/#"},
    {"http://example.com/#a b\"<>`'", "http://example.com/#a%20b%22%3C%3E%60'"},
    {"http://example.com/p?q#f#g?h", "http://example.com/p?q#f#g?h"},
    {"http://example.com/#\xC3\xBC", "http://example.com/#%C3%BC"},
};

TEST(WhatwgUrl, SerialisesAsAConformingParserDoes) {
  for (const auto& c : serialised) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << describe(url.error());
    EXPECT_EQ(url->serialize(), c.href) << c.input;
    // A serialisation parses back to the same record.
    const auto again = parse(url->serialize());
    ASSERT_TRUE(again.has_value()) << c.href;
    EXPECT_EQ(*again, *url) << c.href;
  }
}

struct Refused {
  std::string input;
  UrlError error;
};

const Refused refused[] = {
    {"", UrlError::MissingScheme},
    {"example.com", UrlError::MissingScheme},
    {"//example.com/", UrlError::MissingScheme},
    {"1http://example.com/", UrlError::MissingScheme},
    {"http//example.com", UrlError::MissingScheme},
    {"ftp://example.com/", UrlError::UnsupportedScheme},
    {"file:///etc/hosts", UrlError::UnsupportedScheme},
    {"mailto:someone@example.com", UrlError::UnsupportedScheme},
    {"http://", UrlError::HostMissing},
    {"http:///", UrlError::HostMissing},
    {"http://user@/", UrlError::HostMissing},
    {"http://user:pass@", UrlError::HostMissing},
    {"http://:80/", UrlError::HostMissing},
    {"http://ex ample.com/", UrlError::InvalidHost},
    {"http://exa%20mple.com/", UrlError::InvalidHost},
    {"http://a^b/", UrlError::InvalidHost},
    {"http://a<b/", UrlError::InvalidHost},
    {"http://exa%25mple/", UrlError::InvalidHost},
    {"http://%00/", UrlError::InvalidHost},
    {"http://a\xE2\x80\x8D"
     "b.example/",
     UrlError::InternationalHost},
    {"http://%FF.example/", UrlError::InternationalHost},
    {"http://1.2.3.4.5/", UrlError::InvalidIpv4},
    {"http://256.0.0.1/", UrlError::InvalidIpv4},
    {"http://09/", UrlError::InvalidIpv4},
    {"http://example.255/", UrlError::InvalidIpv4},
    {"http://4294967296/", UrlError::InvalidIpv4},
    {"http://0x100000000/", UrlError::InvalidIpv4},
    {"http://1.2.3.99999999999999999999/", UrlError::InvalidIpv4},
    {"http://[::1/", UrlError::InvalidIpv6},
    {"http://[::1]x/", UrlError::InvalidIpv6},
    {"http://[1::2::3]/", UrlError::InvalidIpv6},
    {"http://[1:2:3:4:5:6:7:8:9]/", UrlError::InvalidIpv6},
    {"http://[1:2:3]/", UrlError::InvalidIpv6},
    {"http://[::1.2.3]/", UrlError::InvalidIpv6},
    {"http://[::1.2.3.04]/", UrlError::InvalidIpv6},
    {"http://[www.example.com]/", UrlError::InvalidIpv6},
    {"http://[0:0::%31]/", UrlError::InvalidIpv6},
    {"http://example.com:8a/", UrlError::InvalidPort},
    {"http://example.com:-1/", UrlError::InvalidPort},
    {"http://example.com:1:2/", UrlError::InvalidPort},
    {"http://example.com:65536/", UrlError::PortOutOfRange},
    {"http://example.com:99999999999999999999/", UrlError::PortOutOfRange},
    {"http://example.com/\xFF", UrlError::InvalidUtf8},
    {"http://example.com/\xED\xA0\x80", UrlError::InvalidUtf8},
};

TEST(WhatwgUrl, RefusesWhatAConformingParserRefuses) {
  for (const auto& c : refused) {
    const auto url = parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->serialize();
    EXPECT_EQ(url.error(), c.error) << c.input << ": " << describe(url.error());
  }
}

TEST(WhatwgUrl, RecordHoldsEachComponent) {
  const auto url = parse("HTTPS://u%20s:p@Example.com:8443/a/../b%2F?q=1&r#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u%20s");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->default_port(), 443);
  EXPECT_EQ(url->path, "/b%2F");
  EXPECT_EQ(url->query, "q=1&r");
  EXPECT_EQ(url->fragment, "frag");

  // No "?" or "#" is an absent query or fragment, not an empty one.
  const auto bare = parse("wss://127.0.0.1:9000");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->port, 9000);
  EXPECT_EQ(bare->path, "/");
  EXPECT_FALSE(bare->query.has_value());
  EXPECT_FALSE(bare->fragment.has_value());
  EXPECT_EQ(bare->default_port(), 443);
}

}  // namespace
}  // namespace velunor::client::url
