// The packet layer: header decoding, reassembly of messages from any split of the byte
// stream, and splitting replies into packets no larger than the negotiated size.
#include <gtest/gtest.h>

#include "tds/packet.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;
using tds::Bytes;

TEST(PacketHeader, DecodesBigEndianLengthAndSpid) {
  Bytes h = Wire().u8(0x01).u8(0x01).u16be(0x0123).u16be(0x0033).u8(7).u8(0);
  auto d = tds::decodePacketHeader(h);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value.type, 0x01);
  EXPECT_EQ(d.value.status, 0x01);
  EXPECT_EQ(d.value.length, 0x0123);
  EXPECT_EQ(d.value.spid, 0x33);
  EXPECT_EQ(d.value.packetId, 7);
  EXPECT_EQ(d.consumed, 8u);
  expectPrefixesNeedMore(h, [](const Bytes& b) { return tds::decodePacketHeader(b); });
}

TEST(PacketHeader, RejectsLengthBelowHeaderSize) {
  for (uint16_t length : {0, 1, 7}) {
    Bytes h = Wire().u8(0x01).u8(0x01).u16be(length).u16be(0).u8(1).u8(0);
    EXPECT_TRUE(tds::decodePacketHeader(h).failed()) << length;
  }
  Bytes eight = Wire().u8(0x06).u8(0x01).u16be(8).u16be(0).u8(1).u8(0);
  EXPECT_TRUE(tds::decodePacketHeader(eight).ok());
}

TEST(PacketHeader, EncodesWhatItDecodes) {
  tds::PacketHeader h{0x04, 0x01, 0x1000, 0x0034, 2, 0};
  auto e = tds::encodePacketHeader(h);
  EXPECT_EQ(Bytes(e.begin(), e.end()), hex("04 01 10 00 00 34 02 00"));
}

struct AssemblyCase {
  const char* name;
  std::size_t payloadSize;
  std::size_t packetSize;
  friend void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }
};

class Assembly : public testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, ReassemblesAnySplitOfTheStream) {
  Bytes payload(GetParam().payloadSize);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  Bytes stream = packetize(0x01, payload, GetParam().packetSize);
  EXPECT_EQ(reassembleByteByByte(stream), payload);

  // Two messages back to back in one read: the first ends exactly where the second begins.
  Bytes two = stream;
  Bytes second = packetize(0x03, Bytes{0xAA}, 512);
  two.insert(two.end(), second.begin(), second.end());
  tds::MessageAssembler a(1 << 20);
  auto m1 = a.feed(two);
  ASSERT_TRUE(m1.ok());
  EXPECT_EQ(m1.consumed, stream.size());
  EXPECT_EQ(m1.value.payload, payload);
  EXPECT_TRUE(a.idle());
  auto m2 = a.feed(std::span<const uint8_t>(two).subspan(m1.consumed));
  ASSERT_TRUE(m2.ok());
  EXPECT_EQ(m2.value.type, 0x03);
  EXPECT_EQ(m2.value.payload, Bytes{0xAA});
}

INSTANTIATE_TEST_SUITE_P(Packets, Assembly,
                         testing::Values(AssemblyCase{"one_packet", 100, 512},
                                         AssemblyCase{"exactly_one_packet", 504, 512},
                                         AssemblyCase{"one_byte_into_second", 505, 512},
                                         AssemblyCase{"many_packets", 10000, 512},
                                         AssemblyCase{"large_packets", 70000, 32767},
                                         AssemblyCase{"empty", 0, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Assembly, NeedMoreSaysHowMuchFinishesTheCurrentPart) {
  tds::MessageAssembler a(1 << 20);
  Bytes header = Wire().u8(0x01).u8(0x01).u16be(8 + 10).u16be(0).u8(1).u8(0);
  auto r = a.feed(std::span<const uint8_t>(header).first(3));
  ASSERT_TRUE(r.needMore());
  EXPECT_EQ(r.needed, 5u);
  r = a.feed(std::span<const uint8_t>(header).subspan(3));
  ASSERT_TRUE(r.needMore());
  EXPECT_EQ(r.needed, 10u);
}

TEST(Assembly, EmptyPacketsInsideAMessageAreSkipped) {
  Bytes stream = Wire().u8(0x01).u8(0x00).u16be(8).u16be(0).u8(1).u8(0)
                     .u8(0x01).u8(0x01).u16be(10).u16be(0).u8(2).u8(0).bytes({0x41, 0x00});
  EXPECT_EQ(reassembleByteByByte(stream), Bytes({0x41, 0x00}));
}

TEST(Assembly, IgnoreBitMarksTheMessage) {
  Bytes stream = Wire().u8(0x01).u8(0x03).u16be(10).u16be(0).u8(1).u8(0).bytes({0x41, 0x00});
  tds::MessageAssembler a(1 << 20);
  auto m = a.feed(stream);
  ASSERT_TRUE(m.ok());
  EXPECT_TRUE(m.value.ignore);
}

TEST(Assembly, RejectsBrokenStreamsAndStaysBroken) {
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"length below header", Wire().u8(0x01).u8(0x01).u16be(4).u16be(0).u8(1).u8(0)},
      {"type changes inside a message",
       Wire().u8(0x01).u8(0x00).u16be(9).u16be(0).u8(1).u8(0).u8(0x41).u8(0x03).u8(0x01).u16be(9).u16be(0).u8(2).u8(0).u8(0x42)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tds::MessageAssembler a(1 << 20);
    auto r = a.feed(c.stream);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(a.feed(packetize(0x01, Bytes{1, 2}, 512)).failed());
  }
}

TEST(Assembly, RejectsMessageOverTheBound) {
  tds::MessageAssembler a(4096);
  Bytes stream = packetize(0x01, Bytes(5000, 0x20), 512);
  auto r = a.feed(stream);
  EXPECT_TRUE(r.failed());
  // Endless empty non-final packets count against the bound too.
  tds::MessageAssembler b(4096);
  Bytes empty = Wire().u8(0x01).u8(0x00).u16be(8).u16be(0).u8(1).u8(0);
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = b.feed(empty).failed();
  EXPECT_TRUE(failed);
}

TEST(Splitter, PacketsNeverExceedTheSizeAndOnlyTheLastHasEom) {
  for (std::size_t size : {std::size_t{512}, std::size_t{4096}, std::size_t{32767}}) {
    for (std::size_t payloadSize : {std::size_t{1}, size - 8, size - 7, 3 * (size - 8), std::size_t{100000}}) {
      SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(payloadSize));
      tds::PacketSplitter s(tds::MessageType::TabularResult, 0x0033, size);
      Bytes payload(payloadSize);
      for (std::size_t i = 0; i < payloadSize; ++i) payload[i] = static_cast<uint8_t>(i);
      std::vector<Bytes> packets;
      auto emit = [&](std::span<const uint8_t> h, std::span<const uint8_t> b) {
        Bytes p(h.begin(), h.end());
        p.insert(p.end(), b.begin(), b.end());
        packets.push_back(p);
      };
      // Appended in pieces with flushes in between, as rows are.
      for (std::size_t i = 0; i < payloadSize; i += 1000) {
        std::size_t n = std::min<std::size_t>(1000, payloadSize - i);
        s.payload().insert(s.payload().end(), payload.begin() + i, payload.begin() + i + n);
        s.flushFull(emit);
      }
      s.finish(emit);
      Bytes joined;
      for (std::size_t i = 0; i < packets.size(); ++i) {
        auto h = tds::decodePacketHeader(packets[i]);
        ASSERT_TRUE(h.ok());
        EXPECT_LE(packets[i].size(), size);
        EXPECT_EQ(h.value.length, packets[i].size());
        EXPECT_GT(packets[i].size(), 8u) << "no packet goes out empty";
        EXPECT_EQ(h.value.type, 0x04);
        EXPECT_EQ(h.value.spid, 0x0033);
        EXPECT_EQ(h.value.packetId, static_cast<uint8_t>(i + 1));
        EXPECT_EQ((h.value.status & 0x01) != 0, i + 1 == packets.size());
        joined.insert(joined.end(), packets[i].begin() + 8, packets[i].end());
      }
      EXPECT_EQ(joined, payload);
    }
  }
}

TEST(Splitter, NegotiatedSizeIsClamped) {
  EXPECT_EQ(tds::negotiatePacketSize(4096), 4096u);
  EXPECT_EQ(tds::negotiatePacketSize(100), 512u);
  EXPECT_EQ(tds::negotiatePacketSize(65535), 32767u);
  EXPECT_EQ(tds::negotiatePacketSize(0xFFFFFFFF), 32767u);
}

}  // namespace
