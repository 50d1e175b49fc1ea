// One connected TCP socket: exact reads, whole writes, and a non-blocking look for an
// attention packet while a batch runs.
//
// Writes never raise SIGPIPE (MSG_NOSIGNAL). A failed write marks the socket broken; later
// writes are dropped, so a vanished client costs the batch nothing but its encoding.
// The descriptor is borrowed: whoever accepted it closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace devserver {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  // Fills `buffer` completely; false on end of stream or error.
  bool readExact(std::span<uint8_t> buffer);
  // Sends the parts in order as one write; false (and broken) when the peer is gone.
  bool write(std::span<const uint8_t> first, std::span<const uint8_t> second = {});
  bool broken() const { return broken_; }

  enum class Peek { Nothing, Attention, Closed };
  // Looks at what the client has sent without waiting. An attention packet is taken off the
  // stream; anything else is left for the next read.
  Peek peekAttention();

 private:
  int fd_;
  bool broken_ = false;
};

}  // namespace devserver
