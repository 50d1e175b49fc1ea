// Test helper: a certificate and its key as PEM files, made with the openssl command for the
// test run and removed with the object. Clients that check the server's certificate (pytds)
// are given the certificate as their trusted CA.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TlsFiles {
 public:
  TlsFiles();  // throws std::runtime_error when openssl fails
  ~TlsFiles();
  TlsFiles(const TlsFiles&) = delete;
  TlsFiles& operator=(const TlsFiles&) = delete;

  const std::string& cert() const { return cert_; }
  const std::string& key() const { return key_; }
  // --tls-cert FILE --tls-key FILE for the stand-in.
  std::vector<std::string> serverArgs() const { return {"--tls-cert", cert_, "--tls-key", key_}; }

 private:
  std::string dir_, cert_, key_;
};

}  // namespace testsupport
