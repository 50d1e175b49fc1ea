// One connected TCP socket: exact reads, whole writes, and a non-blocking look for an
// attention packet while a batch runs. Once a layer is set (TLS), reads, writes and the look
// go through it; the layer itself uses the raw calls.
//
// Writes never raise SIGPIPE (MSG_NOSIGNAL). A failed write marks the socket broken; later
// writes are dropped, so a vanished client costs the batch nothing but its encoding. A client
// that takes no bytes for the send time-out counts as vanished; reads give up at the read
// deadline (the login's). Both hold under a layer, which uses the raw calls.
// The descriptor is borrowed: whoever accepted it closes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace devserver {

// What a connection's bytes pass through between TDS and TCP, when not straight to TCP.
class StreamLayer {
 public:
  virtual ~StreamLayer() = default;
  virtual bool readExact(std::span<uint8_t> buffer) = 0;
  virtual bool write(std::span<const uint8_t> first, std::span<const uint8_t> second) = 0;
  // Copies what has arrived, up to buffer.size() bytes, without waiting and without taking it:
  // the count (0: nothing yet), or -1 when the stream has ended or broken.
  virtual long peek(std::span<uint8_t> buffer) = 0;
};

// One end of a TCP connection: "127.0.0.1" or "::1" and its port.
struct Endpoint {
  std::string address;
  int port = 0;
};

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  using Clock = std::chrono::steady_clock;

  int fd() const { return fd_; }
  // Reads fail once `deadline` has passed; Clock::time_point::max() waits for ever.
  void setReadDeadline(Clock::time_point deadline) { readDeadline_ = deadline; }
  // A write fails (and the socket is broken) when the peer takes nothing for this long.
  void setSendTimeout(std::chrono::milliseconds timeout) { sendTimeout_ = timeout; }
  // Fills `buffer` completely; false on end of stream or error.
  bool readExact(std::span<uint8_t> buffer);
  // Sends the parts in order as one write; false (and broken) when the peer is gone.
  bool write(std::span<const uint8_t> first, std::span<const uint8_t> second = {});
  bool broken() const { return broken_; }
  // The client's end and ours; an empty address when the system cannot tell.
  Endpoint peer() const;
  Endpoint local() const;

  enum class Peek { Nothing, Attention, Closed };
  // Once `*stop` is true, peekAttention() says Closed: the server is stopping, so whatever
  // the connection runs ends as if its client had gone.
  void watchStop(const std::atomic<bool>* stop) { stop_ = stop; }
  // Looks at what the client has sent without waiting. An attention packet is taken off the
  // stream; anything else is left for the next read.
  Peek peekAttention();

  // Reads and writes go through `layer` from now on; nullptr returns to the bare socket.
  void setLayer(StreamLayer* layer) { layer_ = layer; }

  // The bare socket, for a layer.
  bool readRaw(std::span<uint8_t> buffer);
  bool writeRaw(std::span<const uint8_t> first, std::span<const uint8_t> second = {});
  // As StreamLayer::peek on the bare socket; with `wait`, waits until something has arrived.
  long peekRaw(std::span<uint8_t> buffer, bool wait = false);

 private:
  bool waitFor(short events, Clock::time_point deadline);

  int fd_;
  bool broken_ = false;
  Clock::time_point readDeadline_ = Clock::time_point::max();
  std::chrono::milliseconds sendTimeout_{60000};
  StreamLayer* layer_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace devserver
