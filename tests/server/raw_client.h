// Test helper: a TDS client over a plain socket that can send anything, including what no
// real client would, and read replies as whole messages.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "login7_builder.h"
#include "tds/packet.h"
#include "wire_builder.h"

namespace servertest {

using tds::Bytes;
using tdstest::Wire;

class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
  }
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
  int fd() const { return fd_; }

  // False once the server has closed (a write then fails).
  bool send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendMessage(uint8_t type, const Bytes& payload, std::size_t packetSize = 4096) {
    return send(tdstest::packetize(type, payload, packetSize));
  }

  // The next whole reply message; empty with `closed` set when the server closed first.
  // Waits at most 20 s for each read so a server that hangs fails the test instead of it.
  Bytes readMessage(bool* closed = nullptr) {
    tds::MessageAssembler a(std::size_t{1} << 30);
    uint8_t buf[4096];
    if (closed) *closed = false;
    while (true) {
      std::size_t want = pending_.empty() ? sizeof buf : 0;
      if (want) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) throw std::runtime_error("server sent nothing for 20 s");
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
          if (closed) *closed = true;
          return {};
        }
        pending_.insert(pending_.end(), buf, buf + n);
      }
      auto r = a.feed(pending_);
      if (r.failed()) throw std::runtime_error("server sent a broken stream: " + r.error);
      std::size_t used = r.ok() ? r.consumed : pending_.size();
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
      if (r.ok()) return r.value.payload;
    }
  }

  // True when the server closes the connection (after any replies) within 20 s.
  bool closedByServer() {
    while (true) {
      bool closed = false;
      try {
        readMessage(&closed);
      } catch (const std::exception&) {
        return false;
      }
      if (closed) return true;
    }
  }

  // PRELOGIN as FreeTDS sends it, with ENCRYPTION `encryption` (by default ENCRYPT_NOT_SUP:
  // this client has no TLS); the server's answer.
  Bytes preLogin(uint8_t encryption = 0x02) {
    Bytes preLogin = Wire()
                         .u8(0x00).u16be(26).u16be(6)
                         .u8(0x01).u16be(32).u16be(1)
                         .u8(0x02).u16be(33).u16be(1)
                         .u8(0x03).u16be(34).u16be(4)
                         .u8(0x04).u16be(38).u16be(1)
                         .u8(0xFF)
                         .bytes({9, 0, 0, 0, 0, 0, encryption, 0x00, 1, 2, 3, 4, 0x00});
    sendMessage(0x12, preLogin);
    return readMessage();
  }

  // PRELOGIN and LOGIN7 as FreeTDS sends them, the LOGIN7 in the clear; the login reply.
  Bytes login(const std::string& password, const std::string& database = "") {
    preLogin();
    tdstest::LoginFields f;
    f.password = password;
    f.database = database;
    sendMessage(0x10, tdstest::buildLogin(f));
    return readMessage();
  }

  static Bytes batchPayload(const std::string& text) {
    return Wire().u32(22).u32(18).u16(2).u64(0).u32(1).utf16(text);
  }
  Bytes query(const std::string& text) {
    sendMessage(0x01, batchPayload(text));
    return readMessage();
  }

 private:
  int fd_ = -1;
  Bytes pending_;
};

// The status of the DONE that ends a reply (its last 13 bytes at TDS 7.2+).
inline int finalDoneStatus(const Bytes& reply) {
  if (reply.size() < 13 || reply[reply.size() - 13] < 0xFD) return -1;
  return reply[reply.size() - 12] | (reply[reply.size() - 11] << 8);
}

inline bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace servertest
