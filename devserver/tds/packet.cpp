// The packet layer: headers, reassembly of the client's messages, splitting the
// server's; see packet.h. No socket here.

#include "tds/packet.h"

#include <algorithm>

namespace tds {

Decoded<PacketHeader> decodePacketHeader(ByteSpan bytes) {
  ByteReader r(bytes);
  PacketHeader h;
  h.type = r.u8();
  h.status = r.u8();
  h.length = r.u16be();
  h.spid = r.u16be();
  h.packetId = r.u8();
  h.window = r.u8();
  if (r.short_()) return Decoded<PacketHeader>::more(r.missing());
  if (h.length < kPacketHeaderSize)
    return Decoded<PacketHeader>::fail("packet length " + std::to_string(h.length) +
                                       " is shorter than its header");
  return Decoded<PacketHeader>::success(h, kPacketHeaderSize);
}

std::array<uint8_t, kPacketHeaderSize> encodePacketHeader(const PacketHeader& h) {
  return {h.type,
          h.status,
          static_cast<uint8_t>(h.length >> 8),
          static_cast<uint8_t>(h.length),
          static_cast<uint8_t>(h.spid >> 8),
          static_cast<uint8_t>(h.spid),
          h.packetId,
          h.window};
}

std::size_t negotiatePacketSize(uint32_t requested) {
  return std::clamp<std::size_t>(requested, kMinPacketSize, kMaxPacketSize);
}

Decoded<Message> MessageAssembler::feed(ByteSpan bytes) {
  if (failed_) return Decoded<Message>::fail("stream already broken");
  std::size_t pos = 0;
  auto fail = [&](std::string why) {
    failed_ = true;
    return Decoded<Message>::fail(std::move(why));
  };
  while (true) {
    if (bodyLeft_ == 0 && headerFill_ < kPacketHeaderSize) {
      std::size_t n = std::min(kPacketHeaderSize - headerFill_, bytes.size() - pos);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, header_.begin() + static_cast<std::ptrdiff_t>(headerFill_));
      headerFill_ += n;
      pos += n;
      if (headerFill_ < kPacketHeaderSize) {
        auto d = Decoded<Message>::more(kPacketHeaderSize - headerFill_);
        d.consumed = pos;
        return d;
      }
      auto h = decodePacketHeader(header_);
      if (!h.ok()) return fail(h.error);
      if (!inMessage_) {
        inMessage_ = true;
        current_ = Message{};
        current_.type = h.value.type;
        current_.firstStatus = h.value.status;
        wireBytes_ = 0;
      } else if (h.value.type != current_.type) {
        return fail("packet of type " + std::to_string(h.value.type) + " inside a message of type " +
                    std::to_string(current_.type));
      }
      wireBytes_ += h.value.length;
      if (wireBytes_ > maxMessageBytes_)
        return fail("message longer than " + std::to_string(maxMessageBytes_) + " bytes");
      lastPacket_ = (h.value.status & kStatusEndOfMessage) != 0;
      if (h.value.status & kStatusIgnore) current_.ignore = true;
      bodyLeft_ = h.value.length - kPacketHeaderSize;
    }
    std::size_t n = std::min(bodyLeft_, bytes.size() - pos);
    current_.payload.insert(current_.payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                            bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    bodyLeft_ -= n;
    pos += n;
    if (bodyLeft_ > 0) {
      auto d = Decoded<Message>::more(bodyLeft_);
      d.consumed = pos;
      return d;
    }
    headerFill_ = 0;
    if (lastPacket_) {
      inMessage_ = false;
      lastPacket_ = false;
      return Decoded<Message>::success(std::move(current_), pos);
    }
    if (pos == bytes.size()) {
      auto d = Decoded<Message>::more(kPacketHeaderSize);
      d.consumed = pos;
      return d;
    }
  }
}

PacketSplitter::PacketSplitter(MessageType type, uint16_t spid, std::size_t packetSize)
    : type_(type), spid_(spid), packetSize_(packetSize) {}

void PacketSplitter::emitPacket(const Emit& emit, std::span<const uint8_t> body, bool last) {
  PacketHeader h;
  h.type = static_cast<uint8_t>(type_);
  h.status = last ? kStatusEndOfMessage : 0;
  h.length = static_cast<uint16_t>(body.size() + kPacketHeaderSize);
  h.spid = spid_;
  h.packetId = nextId_++;
  auto header = encodePacketHeader(h);
  emit(header, body);
}

void PacketSplitter::flushFull(const Emit& emit) {
  const std::size_t chunk = packetSize_ - kPacketHeaderSize;
  std::size_t sent = 0;
  while (payload_.size() - sent > chunk) {
    emitPacket(emit, std::span<const uint8_t>(payload_).subspan(sent, chunk), false);
    sent += chunk;
  }
  if (sent) payload_.erase(payload_.begin(), payload_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void PacketSplitter::flushAll(const Emit& emit) {
  flushFull(emit);
  if (payload_.empty()) return;
  emitPacket(emit, payload_, false);
  payload_.clear();
}

void PacketSplitter::finish(const Emit& emit) {
  flushFull(emit);
  emitPacket(emit, payload_, true);
  payload_.clear();
  nextId_ = 1;
}

}  // namespace tds
