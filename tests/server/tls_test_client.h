// Test helper: the client's side of TLS inside TDS over a RawClient, with OpenSSL, so a test can
// finish a handshake and then send records a real client never would (cut short, forged).
//
// The certificate is not checked: these tests are about the server's handling of the stream.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

#include "raw_client.h"

namespace servertest {

class TlsTestClient {
 public:
  // `ciphers`: the TLS 1.2 suites to offer (OpenSSL's names); nullptr for OpenSSL's default.
  explicit TlsTestClient(RawClient& raw, const char* ciphers = nullptr) : raw_(raw) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    if (ciphers) SSL_CTX_set_cipher_list(ctx_, ciphers);
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in_, -1);
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_connect_state(ssl_);
    SSL_set_msg_callback(ssl_, &TlsTestClient::onMessage);
    SSL_set_msg_callback_arg(ssl_, this);
  }
  ~TlsTestClient() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
  }
  TlsTestClient(const TlsTestClient&) = delete;
  TlsTestClient& operator=(const TlsTestClient&) = delete;

  // The handshake inside PRELOGIN packets, after the PRELOGIN exchange. With `flights` > 0,
  // stops after sending that many of its own flights (a client that gives up midway).
  bool handshake(int flights = 0) {
    for (int sent = 0;;) {
      int rc = SSL_do_handshake(ssl_);
      Bytes out = drain();
      if (!out.empty()) {
        raw_.sendMessage(0x12, out);
        if (flights > 0 && ++sent == flights) return false;
      }
      if (rc == 1) return true;
      if (SSL_get_error(ssl_, rc) != SSL_ERROR_WANT_READ) return false;
      bool closed = false;
      Bytes in = raw_.readMessage(&closed);
      if (closed) return false;
      BIO_write(in_, in.data(), static_cast<int>(in.size()));
    }
  }

  const char* cipher() const { return SSL_get_cipher_name(ssl_); }
  // Whether the server sent a TLS alert (warning or fatal) since the handshake began.
  bool receivedAlert() const { return alerts_ > 0; }

  // Starts a renegotiation on the established session: its ClientHello, sealed, is sent.
  void renegotiate() {
    SSL_renegotiate(ssl_);
    SSL_do_handshake(ssl_);
    raw_.send(drain());
  }

  // TLS records that carry `plain`.
  Bytes seal(const Bytes& plain) {
    SSL_write(ssl_, plain.data(), static_cast<int>(plain.size()));
    return drain();
  }
  void sendMessage(uint8_t type, const Bytes& payload) { raw_.send(seal(tdstest::packetize(type, payload, 4096))); }

  // The next whole reply message, decrypted; empty when the server closed.
  Bytes readMessage() {
    tds::MessageAssembler a(std::size_t{1} << 30);
    uint8_t buf[16384];
    while (true) {
      if (!plain_.empty()) {
        auto r = a.feed(plain_);
        if (r.failed()) throw std::runtime_error("server sent a broken stream: " + r.error);
        std::size_t used = r.ok() ? r.consumed : plain_.size();
        plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(used));
        if (r.ok()) return r.value.payload;
      }
      int n = SSL_read(ssl_, buf, sizeof buf);
      if (n > 0) {
        plain_.insert(plain_.end(), buf, buf + n);
        continue;
      }
      if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) return {};
      pollfd p{raw_.fd(), POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) throw std::runtime_error("server sent nothing for 20 s");
      ssize_t got = ::recv(raw_.fd(), buf, sizeof buf, 0);
      if (got <= 0) return {};
      BIO_write(in_, buf, static_cast<int>(got));
    }
  }

  // LOGIN7 inside TLS; the login reply, read in TLS too (whole-session encryption).
  Bytes login(const std::string& password) {
    tdstest::LoginFields f;
    f.password = password;
    sendMessage(0x10, tdstest::buildLogin(f));
    return readMessage();
  }
  Bytes query(const std::string& text) {
    sendMessage(0x01, RawClient::batchPayload(text));
    return readMessage();
  }

 private:
  static void onMessage(int writeP, int, int contentType, const void*, size_t, SSL*, void* self) {
    constexpr int kAlert = 21;
    if (!writeP && contentType == kAlert) ++static_cast<TlsTestClient*>(self)->alerts_;
  }

  Bytes drain() {
    Bytes out(BIO_ctrl_pending(out_));
    if (!out.empty()) BIO_read(out_, out.data(), static_cast<int>(out.size()));
    return out;
  }

  RawClient& raw_;
  SSL_CTX* ctx_;
  SSL* ssl_;
  BIO* in_;
  BIO* out_;
  Bytes plain_;
  int alerts_ = 0;
};

}  // namespace servertest
