// The shared TLS setup: PEM files or a self-signed certificate made at start; see tls_context.h.

#include "server/tls_context.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace devserver {

namespace {

constexpr long kValidSeconds = 10L * 365 * 24 * 3600;
constexpr const char* kSelfSignedName = "SSL_Self_Signed_Fallback";
// TLS 1.2 suites in the server's order of preference.
constexpr const char* kCipherSuites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(takeTlsErrors(what)); }

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
struct BigNumFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};

}  // namespace

std::string takeTlsErrors(const std::string& fallback) {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  if (text.empty()) return fallback;
  return fallback.empty() ? text : fallback + ": " + text;
}

TlsContext::TlsContext() : ctx_(SSL_CTX_new(TLS_server_method())) {
  if (!ctx_) fail("cannot set up TLS");
  // TDS 7.x servers speak TLS 1.2 inside PRELOGIN; 1.3 there is not what clients expect.
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
  // No session tickets or resumption (each login is its own handshake) and no renegotiation
  // a client could start to make the server work.
  SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
  // Forward secrecy and authenticated encryption only (the README says why): no CBC suites,
  // whose MAC-then-encrypt gave padding oracles, and no static RSA key exchange.
  if (SSL_CTX_set_cipher_list(ctx_, kCipherSuites) != 1) fail("cannot choose the TLS cipher suites");
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::unique_ptr<TlsContext> TlsContext::fromFiles(const std::string& certFile, const std::string& keyFile) {
  std::unique_ptr<TlsContext> c(new TlsContext);
  if (SSL_CTX_use_certificate_chain_file(c->ctx_, certFile.c_str()) != 1)
    fail("cannot use the certificate in " + certFile);
  if (SSL_CTX_use_PrivateKey_file(c->ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    fail("cannot use the private key in " + keyFile);
  if (SSL_CTX_check_private_key(c->ctx_) != 1) fail("the key in " + keyFile + " does not belong to " + certFile);
  return c;
}

std::unique_ptr<TlsContext> TlsContext::selfSigned() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  if (!key) fail("cannot make a key for the self-signed certificate");
  std::unique_ptr<X509, CertFree> cert(X509_new());
  if (!cert) fail("cannot make the self-signed certificate");

  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random serial number");
  serial[0] &= 0x7F;  // a positive INTEGER
  std::unique_ptr<BIGNUM, BigNumFree> number(BN_bin2bn(serial, sizeof serial, nullptr));
  X509_NAME* name = X509_get_subject_name(cert.get());
  bool ok = number && X509_set_version(cert.get(), 2) == 1 &&
            BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) &&
            X509_set_pubkey(cert.get(), key.get()) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(kSelfSignedName), -1, -1, 0) == 1 &&
            X509_set_issuer_name(cert.get(), name) == 1 && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) fail("cannot make the self-signed certificate");

  std::unique_ptr<TlsContext> c(new TlsContext);
  if (SSL_CTX_use_certificate(c->ctx_, cert.get()) != 1 || SSL_CTX_use_PrivateKey(c->ctx_, key.get()) != 1)
    fail("cannot use the self-signed certificate");
  return c;
}

}  // namespace devserver
