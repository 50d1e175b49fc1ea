// Test helpers: byte vectors written field by field, and the three ways every decoder is
// fed (whole, byte by byte through the packet layer, split across a packet boundary).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tds/byte_writer.h"
#include "tds/decode_result.h"
#include "tds/packet.h"
#include "tds/text_codec.h"

namespace tdstest {

using tds::Bytes;

// Fields in wire order; integers little-endian unless named BE.
class Wire {
 public:
  Wire& u8(uint8_t v) { return push(v); }
  Wire& u16(uint16_t v) { return le(v, 2); }
  Wire& u32(uint32_t v) { return le(v, 4); }
  Wire& u64(uint64_t v) { return le(v, 8); }
  Wire& u16be(uint16_t v) {
    push(static_cast<uint8_t>(v >> 8));
    return push(static_cast<uint8_t>(v));
  }
  Wire& bytes(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Wire& bytes(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Wire& utf16(const std::string& utf8) {
    wire::utf::appendUtf16le(utf8, bytes_);
    return *this;
  }
  // B_VARCHAR: character count byte + UTF-16LE.
  Wire& bvarchar(const std::string& utf8) {
    Bytes t;
    wire::utf::appendUtf16le(utf8, t);
    u8(static_cast<uint8_t>(t.size() / 2));
    return bytes(t);
  }
  std::size_t size() const { return bytes_.size(); }
  const Bytes& get() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  Wire& push(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Wire& le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

// `payload` as packets of at most `packetSize` bytes, EOM on the last.
inline Bytes packetize(uint8_t type, const Bytes& payload, std::size_t packetSize) {
  Bytes out;
  tds::PacketSplitter s(static_cast<tds::MessageType>(type), 0, packetSize);
  s.payload() = payload;
  s.finish([&](std::span<const uint8_t> h, std::span<const uint8_t> b) {
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), b.begin(), b.end());
  });
  return out;
}

// Packets fed to the assembler one byte at a time; the payload of the one message.
inline Bytes reassembleByteByByte(const Bytes& stream) {
  tds::MessageAssembler a(1 << 26);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    auto r = a.feed(std::span<const uint8_t>(&stream[i], 1));
    EXPECT_FALSE(r.failed()) << r.error;
    if (r.ok()) {
      EXPECT_EQ(i + 1, stream.size()) << "message ended early";
      return r.value.payload;
    }
  }
  ADD_FAILURE() << "message never completed";
  return {};
}

// Runs `decode` on the message whole, after byte-by-byte reassembly from 512-byte packets,
// and after a split into two packets at every possible point; each must succeed alike.
template <class Decode, class Check>
void replayAllWays(uint8_t type, const Bytes& payload, Decode decode, Check check) {
  {
    SCOPED_TRACE("whole");
    auto d = decode(payload);
    ASSERT_TRUE(d.ok()) << d.error;
    check(d.value);
  }
  {
    SCOPED_TRACE("one byte at a time through 512-byte packets");
    Bytes back = reassembleByteByByte(packetize(type, payload, 512));
    ASSERT_EQ(back, payload);
    auto d = decode(back);
    ASSERT_TRUE(d.ok()) << d.error;
    check(d.value);
  }
  for (std::size_t cut = 1; cut < payload.size(); ++cut) {
    SCOPED_TRACE("split at " + std::to_string(cut));
    Bytes first(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes second(payload.begin() + static_cast<std::ptrdiff_t>(cut), payload.end());
    Bytes stream = packetize(type, first, 1 << 15);
    stream[1] = 0;  // not the last packet
    Bytes tail = packetize(type, second, 1 << 15);
    stream.insert(stream.end(), tail.begin(), tail.end());
    tds::MessageAssembler a(1 << 26);
    auto m = a.feed(stream);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.value.payload, payload);
    auto d = decode(m.value.payload);
    ASSERT_TRUE(d.ok()) << d.error;
  }
}

// Every strict prefix of a self-delimiting structure must ask for more, never succeed or fail.
template <class Decode>
void expectPrefixesNeedMore(const Bytes& full, Decode decode) {
  for (std::size_t n = 0; n < full.size(); ++n) {
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    auto d = decode(prefix);
    EXPECT_TRUE(d.needMore()) << "prefix of " << n << " of " << full.size() << " bytes: "
                              << (d.ok() ? "accepted" : d.error);
    if (d.needMore()) {
      EXPECT_GE(d.needed, 1u);
    }
  }
}

inline Bytes hex(const std::string& text) {
  Bytes out;
  int nibble = -1;
  for (char c : text) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (nibble < 0) nibble = v;
    else {
      out.push_back(static_cast<uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

}  // namespace tdstest
