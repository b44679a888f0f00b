#pragma once

#include <string>
#include <vector>

namespace velunor::client::testing {

// A server certificate with its private key, both PEM.
struct TestCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

// A certificate authority made at test time (P-256 keys, SHA-256
// signatures, valid from an hour ago for a day), trusted only by the tests
// that are handed its certificate. Failures of the TLS library throw
// std::runtime_error: they are faults of the test machine, not outcomes.
class TestCertificateAuthority {
 public:
  TestCertificateAuthority();

  // The CA certificate, PEM: the one trust anchor of a test.
  const std::string& certificate_pem() const noexcept { return certificate_pem_; }

  // A server certificate issued by this CA for the given DNS names and IP
  // addresses (subject alternative names).
  TestCertificate issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const;

  // For "localhost" and 127.0.0.1.
  TestCertificate issue_loopback() const;

  // Issued by this CA, for "wrong-host.invalid" alone.
  TestCertificate issue_wrong_host() const;

  // A self-signed certificate for "localhost" and 127.0.0.1, issued by no CA.
  static TestCertificate self_signed_loopback();

 private:
  std::string certificate_pem_;
  std::string private_key_pem_;
};

}  // namespace velunor::client::testing
