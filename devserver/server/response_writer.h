// The server's side of one connection's output: tokens are appended to the current reply,
// which leaves as packets of the negotiated size as soon as a packet is full.
//
// Rows therefore stream to the client while the engine produces them; only the last packet
// of a reply waits for finish(). Once the socket is broken, output is dropped.
#pragma once

#include <cstdint>

#include "server/socket.h"
#include "tds/packet.h"

namespace devserver {

class ResponseWriter {
 public:
  ResponseWriter(Socket& socket, std::size_t packetSize);

  tds::Bytes& out() { return splitter_.payload(); }
  // Sends what fills whole packets; call after appending a token.
  void flushFull() {
    if (splitter_.hasFullPacket()) send(false);
  }
  // Sends what is waiting at once, without ending the reply (PacketSplitter::flushAll).
  void flushAll();
  // Sends the rest of the reply with EOM.
  void finish() { send(true); }

  void setPacketSize(std::size_t size) { splitter_.setPacketSize(size); }
  std::size_t packetSize() const { return splitter_.packetSize(); }
  void setSpid(uint16_t spid) { splitter_.setSpid(spid); }
  bool broken() const { return socket_.broken(); }
  // Packets sent so far on this connection.
  uint64_t packetsSent() const { return packets_; }

 private:
  void send(bool last);

  Socket& socket_;
  tds::PacketSplitter splitter_;
  tds::PacketSplitter::Emit emit_;
  uint64_t packets_ = 0;
};

}  // namespace devserver
