// The server's TLS setup, shared by every connection: TLS 1.2 only, with the certificate and key
// from PEM files, or a self-signed certificate made at start as SQL Server makes one when none
// is configured.
//
// Nothing here touches a socket; a connection's handshake and records are in tls_session.h.
// Client certificates are not asked for: SQL logins carry their own password.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace devserver {

class TlsContext {
 public:
  // Throws std::runtime_error with OpenSSL's reason when a file cannot be read or the key does
  // not belong to the certificate.
  static std::unique_ptr<TlsContext> fromFiles(const std::string& certFile, const std::string& keyFile);
  // A fresh key and a certificate for it, signed by itself, subject CN "SSL_Self_Signed_Fallback"
  // (SQL Server's name for its own). The key is ECDSA P-256, which every TLS 1.2 client takes:
  // an RSA key of a size OpenSSL accepts costs a third of a second at every start.
  // Throws std::runtime_error.
  static std::unique_ptr<TlsContext> selfSigned();

  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  ssl_ctx_st* get() const { return ctx_; }

 private:
  TlsContext();
  ssl_ctx_st* ctx_;
};

// OpenSSL's queued errors as one line (and the queue emptied), or `fallback` when there are none.
std::string takeTlsErrors(const std::string& fallback);

}  // namespace devserver
