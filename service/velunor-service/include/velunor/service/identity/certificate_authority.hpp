#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "velunor/protocol/secret.hpp"

namespace velunor::service::identity {

// A server certificate with its private key, both PEM.
struct ServerCertificate {
  std::string certificate_pem;
  protocol::Secret private_key_pem;
};

// The service's own certificate authority: a P-256 key and a self-signed
// certificate made at first start in the data folder ("ca.pem" and
// "ca-key.pem", both the user's alone), loaded at every later start. The
// app's configuration names "ca.pem" as the one authority it trusts for the
// service's origin. The authority may sign only for localhost and the
// loopback addresses (127.0.0.0/8, ::1).
class CertificateAuthority {
 public:
  static constexpr const char* kCertificateFile = "ca.pem";
  static constexpr const char* kKeyFile = "ca-key.pem";

  // Loads the authority from `folder`, or makes it there when neither file
  // exists. One file without the other, or files that do not read, are
  // refused and left as they are; an authority without the loopback bound
  // is made anew.
  static std::expected<CertificateAuthority, std::string> load_or_create(const std::filesystem::path& folder);

  const std::string& certificate_pem() const noexcept { return certificate_pem_; }

  // A certificate for the server, issued by this authority for the IP
  // addresses and DNS names, valid for a year; its key is never written.
  std::expected<ServerCertificate, std::string> issue_server(const std::vector<std::string>& ip_addresses,
                                                             const std::vector<std::string>& dns_names) const;

 private:
  CertificateAuthority(std::string certificate_pem, protocol::Secret key_pem)
      : certificate_pem_(std::move(certificate_pem)), key_pem_(std::move(key_pem)) {}
  std::string certificate_pem_;
  protocol::Secret key_pem_;
};

}  // namespace velunor::service::identity
