// The connected TCP socket: exact reads, whole writes and the look for an attention;
// see socket.h. TLS, when on, is a layer set on it from elsewhere.

#include "server/socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tds/packet.h"

namespace devserver {

namespace {

using NameCall = int (*)(int, sockaddr*, socklen_t*);

Endpoint endpointOf(int fd, NameCall call) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  Endpoint e;
  if (call(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return e;
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return e;
  e.address = host;
  // A v4 client of a dual-stack listener, as the client knows itself.
  if (e.address.rfind("::ffff:", 0) == 0 && e.address.find('.') != std::string::npos) e.address.erase(0, 7);
  e.port = std::atoi(port);
  return e;
}

}  // namespace

Endpoint Socket::peer() const { return endpointOf(fd_, getpeername); }
Endpoint Socket::local() const { return endpointOf(fd_, getsockname); }

bool Socket::readExact(std::span<uint8_t> buffer) {
  return layer_ ? layer_->readExact(buffer) : readRaw(buffer);
}

bool Socket::write(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  if (broken_) return false;
  if (!layer_) return writeRaw(first, second);
  if (!layer_->write(first, second)) broken_ = true;
  return !broken_;
}

// Waits until the descriptor is ready for `events` or `deadline` passes; false on time-out.
bool Socket::waitFor(short events, Clock::time_point deadline) {
  while (true) {
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    pollfd p{fd_, events, 0};
    int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;  // ready, or an error the next call reports
    if (n < 0 && errno != EINTR) return true;
  }
}

long Socket::peekRaw(std::span<uint8_t> buffer, bool wait) {
  while (true) {
    if (wait && !waitFor(POLLIN, readDeadline_)) return -1;
    ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_PEEK | (wait ? 0 : MSG_DONTWAIT));
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    return (!wait && (errno == EAGAIN || errno == EWOULDBLOCK)) ? 0 : -1;
  }
}

bool Socket::readRaw(std::span<uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    if (readDeadline_ != Clock::time_point::max() && !waitFor(POLLIN, readDeadline_)) return false;
    ssize_t n = ::recv(fd_, buffer.data() + got, buffer.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool Socket::writeRaw(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  if (broken_) return false;
  iovec parts[2] = {{const_cast<uint8_t*>(first.data()), first.size()},
                    {const_cast<uint8_t*>(second.data()), second.size()}};
  int count = second.empty() ? 1 : 2;
  std::size_t left = first.size() + second.size();
  iovec* iov = parts;
  while (left > 0) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full send buffer: wait for the client to read, as long as the send time-out allows.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, Clock::now() + sendTimeout_)) continue;
      broken_ = true;
      return false;
    }
    left -= static_cast<std::size_t>(n);
    auto sent = static_cast<std::size_t>(n);
    while (count > 0 && sent >= iov->iov_len) {
      sent -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + sent;
      iov->iov_len -= sent;
    }
  }
  return true;
}

Socket::Peek Socket::peekAttention() {
  if (stop_ && stop_->load(std::memory_order_relaxed)) return Peek::Closed;
  uint8_t header[tds::kPacketHeaderSize];
  long n = layer_ ? layer_->peek(header) : peekRaw(header);
  if (n < 0) return Peek::Closed;
  if (static_cast<std::size_t>(n) < sizeof header ||
      header[0] != static_cast<uint8_t>(tds::MessageType::Attention))
    return Peek::Nothing;
  auto h = tds::decodePacketHeader(header);
  if (!h.ok()) return Peek::Closed;
  // Take the whole attention packet (normally just its header) off the stream.
  uint8_t discard[256];
  std::size_t left = h.value.length;
  while (left > 0) {
    std::size_t chunk = left < sizeof discard ? left : sizeof discard;
    if (!readExact(std::span<uint8_t>(discard, chunk))) return Peek::Closed;
    left -= chunk;
  }
  return Peek::Attention;
}

}  // namespace devserver
