// One connection's TLS over OpenSSL's memory BIOs; see tls_session.h. No socket here.

#include "server/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <stdexcept>

namespace devserver {

namespace {

// Record content types a client sends: change_cipher_spec, alert, handshake, application_data.
bool isRecordType(uint8_t type) { return type >= 20 && type <= 23; }

}  // namespace

TlsSession::TlsSession(const TlsContext& context) : ssl_(SSL_new(context.get())) {
  if (!ssl_) throw std::runtime_error(takeTlsErrors("cannot start a TLS session"));
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  if (!in_ || !out_) {
    BIO_free(in_);
    BIO_free(out_);
    SSL_free(ssl_);
    throw std::runtime_error("cannot start a TLS session: out of memory");
  }
  // An empty memory BIO means "wait for more", not end of stream.
  BIO_set_mem_eof_return(in_, -1);
  SSL_set_bio(ssl_, in_, out_);
  SSL_set_accept_state(ssl_);
}

TlsSession::~TlsSession() { SSL_free(ssl_); }

bool TlsSession::fail(const std::string& what) {
  error_ = takeTlsErrors(what);
  return false;
}

TlsSession::Step TlsSession::handshake(std::span<const uint8_t> input) {
  if (!input.empty() && !putInput(input)) return Step::Failed;
  ERR_clear_error();
  int rc = SSL_do_handshake(ssl_);
  if (rc == 1) return Step::Done;
  int why = SSL_get_error(ssl_, rc);
  if (why == SSL_ERROR_WANT_READ) return Step::NeedInput;
  fail("TLS handshake failed");
  return Step::Failed;
}

bool TlsSession::putInput(std::span<const uint8_t> input) {
  std::size_t done = 0;
  while (done < input.size()) {
    std::size_t n = 0;
    if (BIO_write_ex(in_, input.data() + done, input.size() - done, &n) != 1) return fail("TLS input refused");
    done += n;
  }
  return true;
}

long TlsSession::decrypt(std::span<uint8_t> buffer) {
  if (buffer.empty()) return 0;
  ERR_clear_error();
  std::size_t n = 0;
  if (SSL_read_ex(ssl_, buffer.data(), buffer.size(), &n) == 1) return static_cast<long>(n);
  int why = SSL_get_error(ssl_, 0);
  if (why == SSL_ERROR_WANT_READ) return 0;
  if (why == SSL_ERROR_ZERO_RETURN) error_ = "the client closed TLS";
  else fail("TLS record refused");
  return -1;
}

void TlsSession::close() {
  ERR_clear_error();
  SSL_shutdown(ssl_);
}

bool TlsSession::encrypt(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  std::span<const uint8_t> all = first;
  if (!second.empty()) {
    // One write for header and body keeps a small packet in one record.
    scratch_.assign(first.begin(), first.end());
    scratch_.insert(scratch_.end(), second.begin(), second.end());
    all = scratch_;
  }
  if (all.empty()) return true;
  ERR_clear_error();
  std::size_t n = 0;
  if (SSL_write_ex(ssl_, all.data(), all.size(), &n) != 1 || n != all.size()) return fail("TLS write failed");
  return true;
}

std::size_t TlsSession::pendingPlaintext() const { return static_cast<std::size_t>(SSL_pending(ssl_)); }

std::vector<uint8_t>& TlsSession::takeOutput() {
  output_.clear();
  std::size_t pending = BIO_ctrl_pending(out_);
  if (pending > 0) {
    output_.resize(pending);
    std::size_t n = 0;
    if (BIO_read_ex(out_, output_.data(), pending, &n) != 1) n = 0;
    output_.resize(n);
  }
  return output_;
}

std::size_t TlsSession::recordBodyLength(std::span<const uint8_t, kTlsRecordHeaderSize> header) {
  if (!isRecordType(header[0]) || header[1] != 3) return 0;
  std::size_t length = (std::size_t{header[3]} << 8) | header[4];
  if (length == 0 || length > kMaxTlsRecordBody) return 0;
  return length;
}

}  // namespace devserver
