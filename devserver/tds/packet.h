// The packet layer (MS-TDS 2.2.3): the 8-byte header, reassembling a client's packets into
// messages, and splitting the server's messages into packets of the negotiated size.
//
// Pure byte handling: no socket. A message is the concatenation of its packets' payloads up to
// the packet with EOM; tokens and values may straddle packets, so nothing here looks inside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "tds/decode_result.h"
#include "tds/protocol.h"

namespace tds {

inline constexpr std::size_t kPacketHeaderSize = 8;
// Packet sizes the server agrees to (ENVCHANGE type 4 range, 2.2.7.9).
inline constexpr std::size_t kMinPacketSize = 512;
inline constexpr std::size_t kMaxPacketSize = 32767;
// The size both sides use until the login response has been sent (2.2.6.4 PacketSize).
inline constexpr std::size_t kDefaultPacketSize = 4096;

struct PacketHeader {
  uint8_t type = 0;
  uint8_t status = 0;
  uint16_t length = 0;   // whole packet, header included (BE on the wire)
  uint16_t spid = 0;     // BE on the wire
  uint8_t packetId = 0;
  uint8_t window = 0;
};

// Rejects a Length below the header's own size.
Decoded<PacketHeader> decodePacketHeader(ByteSpan bytes);
std::array<uint8_t, kPacketHeaderSize> encodePacketHeader(const PacketHeader& h);

// The packet size to use from a client's LOGIN7 wish: clamped into 512..32767.
std::size_t negotiatePacketSize(uint32_t requested);

struct Message {
  uint8_t type = 0;
  uint8_t firstStatus = 0;   // status of the first packet (carries the RESETCONNECTION bits)
  bool ignore = false;       // the client asked to discard this message (status 0x02)
  Bytes payload;
};

// Collects packets from a byte stream into messages. Bytes may arrive in any split.
class MessageAssembler {
 public:
  // `maxMessageBytes` bounds a whole message, headers included; a longer one is an error.
  explicit MessageAssembler(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // Takes bytes up to the end of the current message.
  // Ok: `value` is the complete message, `consumed` may be less than bytes.size().
  // NeedMore: every byte was taken; `needed` is how many more finish the current packet
  // header or body, so a reader can ask the socket for exactly that.
  // Error: the stream is broken (bad header, mixed types, too long); the assembler stays failed.
  Decoded<Message> feed(ByteSpan bytes);

  void setMaxMessageBytes(std::size_t n) { maxMessageBytes_ = n; }
  // True between messages (nothing of a next message received yet).
  bool idle() const { return headerFill_ == 0 && !inMessage_; }

 private:
  std::size_t maxMessageBytes_;
  std::array<uint8_t, kPacketHeaderSize> header_{};
  std::size_t headerFill_ = 0;
  std::size_t bodyLeft_ = 0;
  bool lastPacket_ = false;
  bool inMessage_ = false;
  bool failed_ = false;
  std::size_t wireBytes_ = 0;
  Message current_;
};

// Builds one outgoing message and hands it out as packets of at most `packetSize` bytes.
// Encoders append to payload(); flushFull() sends every packet that is surely not the last.
class PacketSplitter {
 public:
  using Emit = std::function<void(std::span<const uint8_t> header, std::span<const uint8_t> body)>;

  PacketSplitter(MessageType type, uint16_t spid, std::size_t packetSize);

  Bytes& payload() { return payload_; }
  void setPacketSize(std::size_t packetSize) { packetSize_ = packetSize; }
  std::size_t packetSize() const { return packetSize_; }
  void setSpid(uint16_t spid) { spid_ = spid; }
  // True when enough has been appended for flushFull() to send something.
  bool hasFullPacket() const { return payload_.size() > packetSize_ - kPacketHeaderSize; }

  // Sends full packets while more than one packet's payload is waiting, so the last
  // packet always carries data and the EOM.
  void flushFull(const Emit& emit);
  // Sends all that is waiting now, the last of it in a short packet without EOM: what the
  // client must see before the message ends (RAISERROR WITH NOWAIT). The message's end must
  // still bring more, so that its EOM packet carries data.
  void flushAll(const Emit& emit);
  // Sends the rest with EOM and starts the next message.
  void finish(const Emit& emit);

 private:
  void emitPacket(const Emit& emit, std::span<const uint8_t> body, bool last);

  MessageType type_;
  uint16_t spid_;
  std::size_t packetSize_;
  uint8_t nextId_ = 1;
  Bytes payload_;
};

}  // namespace tds
