// RPC requests: sp_executesql as pytds sends it, and one typed parameter of every kind the
// clients send, with NULLs and with lengths that lie.
#include <gtest/gtest.h>

#include "tds/rpc.h"
#include "tds/decode_value.h"
#include "tds/type_info.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;
using wire::TypeId;
using Kind = wire::Value::Kind;

const Bytes kChinesePrc = {0x04, 0x08, 0xD0, 0x00, 0x00};
const Bytes kLatin1 = {0x09, 0x04, 0xD0, 0x00, 0x34};

// NVARCHAR(MAX) parameter in PLP form with an unknown total, as pytds sends its statement.
Wire plpNVarCharMax(Wire w, const std::string& utf8) {
  Bytes text;
  wire::utf::appendUtf16le(utf8, text);
  w.u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(0xFFFFFFFFFFFFFFFE).u32(static_cast<uint32_t>(text.size())).bytes(text).u32(0);
  return w;
}

Bytes pytdsExecuteSql() {
  Wire w;
  w.u32(22).u32(18).u16(2).u64(0).u32(1);  // ALL_HEADERS
  w.u16(0xFFFF).u16(10).u16(0);           // ProcID sp_executesql, OptionFlags
  w = plpNVarCharMax(std::move(w.u8(0).u8(0)), "select @P1, @P2");
  w = plpNVarCharMax(std::move(w.u8(0).u8(0)), "@P1 INT,@P2 NVARCHAR(4000)");
  w.bvarchar("@P1").u8(0).u8(0x26).u8(4).u8(4).u32(5);
  Bytes name;
  wire::utf::appendUtf16le("中文", name);
  w.bvarchar("@P2").u8(0).u8(0xE7).u16(8000).bytes(kChinesePrc).u16(static_cast<uint16_t>(name.size())).bytes(name);
  return w;
}

TEST(Rpc, DecodesPytdsExecuteSql) {
  tds::CodePages pages;
  auto dec = [&](const Bytes& b) { return tds::decodeRpc(b, tds::TdsVersion::V7_4, pages); };
  replayAllWays(0x03, pytdsExecuteSql(), dec, [](const std::vector<tds::RpcRequest>& requests) {
    ASSERT_EQ(requests.size(), 1u);
    const tds::RpcRequest& r = requests[0];
    EXPECT_EQ(r.procId, 10);
    EXPECT_EQ(r.procName, "");
    ASSERT_EQ(r.parameters.size(), 4u);
    EXPECT_EQ(r.parameters[0].value.s, "select @P1, @P2");
    EXPECT_EQ(r.parameters[1].value.s, "@P1 INT,@P2 NVARCHAR(4000)");
    EXPECT_EQ(r.parameters[2].name, "@P1");
    EXPECT_EQ(r.parameters[2].value.kind, Kind::Integer);
    EXPECT_EQ(r.parameters[2].value.i, 5);
    EXPECT_EQ(r.parameters[3].value.s, "中文");
  });
}

TEST(Rpc, DecodesProcedureByName) {
  tds::CodePages pages;
  Wire w;
  w.u32(22).u32(18).u16(2).u64(0).u32(1).u16(13).utf16("sp_executesql").u16(0);
  w = plpNVarCharMax(std::move(w.u8(0).u8(0)), "select 1");
  auto r = tds::decodeRpc(w.get(), tds::TdsVersion::V7_4, pages);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0].procName, "sp_executesql");
  ASSERT_EQ(r.value[0].parameters.size(), 1u);
}

// ODBC's parameter arrays: one request per row, the version's separator between them, the
// message's headers for each.
TEST(Rpc, DecodesEveryRequestBetweenSeparators) {
  tds::CodePages pages;
  struct Case {
    tds::TdsVersion version;
    uint8_t separator;
  };
  for (Case c : {Case{tds::TdsVersion::V7_4, 0xFF}, Case{tds::TdsVersion::V7_1, 0x80}}) {
    Wire w;
    if (c.version == tds::TdsVersion::V7_4) w.u32(22).u32(18).u16(2).u64(0).u32(1);
    w.u16(0xFFFF).u16(12).u16(0).bvarchar("").u8(0).u8(0x26).u8(4).u8(4).u32(7);
    w.u8(c.separator).u16(0xFFFF).u16(12).u16(0).bvarchar("").u8(0).u8(0x26).u8(4).u8(4).u32(8);
    w.u8(c.separator).u16(2).utf16("p2").u16(0);
    auto r = tds::decodeRpc(w.get(), c.version, pages);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), 3u);
    EXPECT_EQ(r.value[0].parameters.at(0).value.i, 7);
    EXPECT_EQ(r.value[1].procId, 12);
    EXPECT_EQ(r.value[1].parameters.at(0).value.i, 8);
    EXPECT_EQ(r.value[2].procName, "p2");
    EXPECT_TRUE(r.value[2].parameters.empty());
  }
}

TEST(Rpc, TruncatedParameterAsksForMore) {
  tds::CodePages pages;
  Bytes full = pytdsExecuteSql();
  for (std::size_t cut : {full.size() - 1, full.size() - 5, std::size_t{40}}) {
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_TRUE(tds::decodeRpc(prefix, tds::TdsVersion::V7_4, pages).needMore()) << cut;
  }
}

struct ParamCase {
  const char* name;
  Bytes typeAndValue;
  TypeId type;
  int length;
  Kind kind;
  int64_t i = 0;
  double d = 0;
  std::string s = {};
  int64_t ticks = 0;
};

Bytes utf16(const std::string& s) {
  Bytes b;
  wire::utf::appendUtf16le(s, b);
  return b;
}

std::vector<ParamCase> paramCases() {
  return {
      {"tinyint is unsigned", Wire().bytes({0x26, 1, 1, 0xFF}), TypeId::TinyInt, 0, Kind::Integer, 255},
      {"smallint", Wire().bytes({0x26, 2, 2, 0xFE, 0xFF}), TypeId::SmallInt, 0, Kind::Integer, -2},
      {"int NULL", Wire().bytes({0x26, 4, 0}), TypeId::Int, 0, Kind::Null},
      {"bigint", Wire().bytes({0x26, 8, 8}).u64(0xFFFFFFFFFFFFFFFE), TypeId::BigInt, 0, Kind::Integer, -2},
      {"fixed int", Wire().u8(0x38).u32(0xFFFFFFFF), TypeId::Int, 0, Kind::Integer, -1},
      {"bit", Wire().bytes({0x68, 1, 1, 1}), TypeId::Bit, 0, Kind::Integer, 1},
      {"bit NULL", Wire().bytes({0x68, 1, 0}), TypeId::Bit, 0, Kind::Null},
      {"float", Wire().bytes({0x6D, 8, 8}).bytes(hex("000000000000f83f")), TypeId::Float, 0, Kind::Real, 0, 1.5},
      {"real", Wire().bytes({0x6D, 4, 4}).bytes(hex("0000c03f")), TypeId::Real, 0, Kind::Real, 0, 1.5},
      {"decimal(18,2) 123.45", Wire().bytes({0x6A, 9, 18, 2, 9, 1}).u64(12345), TypeId::Decimal, 0, Kind::Decimal, 12345},
      {"decimal negative: sign 0", Wire().bytes({0x6A, 9, 18, 2, 9, 0}).u64(12345), TypeId::Decimal, 0, Kind::Decimal, -12345},
      {"decimal(38,4) in 17 bytes", Wire().bytes({0x6A, 17, 38, 4, 17, 1}).u64(7).u64(0), TypeId::Decimal, 0, Kind::Decimal, 7},
      {"decimal NULL", Wire().bytes({0x6A, 5, 9, 0, 0}), TypeId::Decimal, 0, Kind::Null},
      {"money", Wire().bytes({0x6E, 8, 8}).u32(0).u32(12345), TypeId::Money, 0, Kind::Decimal, 12345},
      {"smallmoney", Wire().bytes({0x6E, 4, 4}).u32(0xFFFFFFFF), TypeId::SmallMoney, 0, Kind::Decimal, -1},
      {"datetime", Wire().bytes({0x6F, 8, 8}).u32(44926).u32(300), TypeId::DateTime, 0, Kind::DateTime, 44926, 0, "", wire::kTicksPerSecond},
      {"smalldatetime", Wire().bytes({0x6F, 4, 4}).u16(44926).u16(61), TypeId::SmallDateTime, 0, Kind::DateTime, 44926, 0, "", 61 * 60 * wire::kTicksPerSecond},
      {"datetime2(6) as pytds sends datetime", Wire().bytes({0x2A, 6, 8, 0x40, 0x42, 0x0F, 0x00, 0x00, 0xD9, 0x44, 0x0B}),
       TypeId::DateTime2, 0, Kind::DateTime, 44926, 0, "", wire::kTicksPerSecond},
      {"date", Wire().bytes({0x28, 3, 0xD9, 0x44, 0x0B}), TypeId::Date, 0, Kind::DateTime, 44926},
      // datetimeoffset carries UTC and its offset; the engine gets the local time and the
      // offset, the day moving with it across midnight either way.
      {"datetimeoffset(0) +08:00", Wire().bytes({0x2B, 0, 8, 0x08, 0x07, 0x00, 0xD9, 0x44, 0x0B}).u16(480),
       TypeId::DateTimeOffset, 0, Kind::DateTime, 44926, 0, "", 510 * 60 * wire::kTicksPerSecond},
      {"datetimeoffset(0) -05:00 back a day", Wire().bytes({0x2B, 0, 8, 0x20, 0x1C, 0x00, 0xD9, 0x44, 0x0B}).u16(0xFED4),
       TypeId::DateTimeOffset, 0, Kind::DateTime, 44925, 0, "", 21 * 3600 * wire::kTicksPerSecond},
      {"datetimeoffset(0) +08:00 on a day", Wire().bytes({0x2B, 0, 8, 0x40, 0x19, 0x01, 0xD9, 0x44, 0x0B}).u16(480),
       TypeId::DateTimeOffset, 0, Kind::DateTime, 44927, 0, "", 4 * 3600 * wire::kTicksPerSecond},
      {"datetimeoffset(7) as pytds sends it", Wire().bytes({0x2B, 7, 10, 0xC0, 0xE1, 0xE4, 0x00, 0x00, 0xD9, 0x44, 0x0B}).u16(0),
       TypeId::DateTimeOffset, 0, Kind::DateTime, 44926, 0, "", 15000000},
      {"datetimeoffset NULL", Wire().bytes({0x2B, 7, 0}), TypeId::DateTimeOffset, 0, Kind::Null},
      {"nvarchar(10)", Wire().u8(0xE7).u16(20).bytes(kChinesePrc).u16(2).bytes(utf16("中")), TypeId::NVarChar, 10, Kind::Text, 0, 0, "中"},
      {"nvarchar empty is not NULL", Wire().u8(0xE7).u16(20).bytes(kChinesePrc).u16(0), TypeId::NVarChar, 10, Kind::Text, 0, 0, ""},
      {"nvarchar NULL", Wire().u8(0xE7).u16(20).bytes(kChinesePrc).u16(0xFFFF), TypeId::NVarChar, 10, Kind::Null},
      {"varchar in code page 936", Wire().u8(0xA7).u16(10).bytes(kChinesePrc).u16(4).bytes({0xD6, 0xD0, 0xCE, 0xC4}),
       TypeId::VarChar, 10, Kind::Text, 0, 0, "中文"},
      {"varchar in code page 1252", Wire().u8(0xA7).u16(10).bytes(kLatin1).u16(1).u8(0xE9), TypeId::VarChar, 10, Kind::Text, 0, 0, "é"},
      {"nvarchar(max) in chunks", Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(4).u32(2).bytes(utf16("a")).u32(2).bytes(utf16("b")).u32(0),
       TypeId::NVarChar, -1, Kind::Text, 0, 0, "ab"},
      {"nvarchar(max) NULL", Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(0xFFFFFFFFFFFFFFFF), TypeId::NVarChar, -1, Kind::Null},
      {"varbinary", Wire().u8(0xA5).u16(4).u16(2).bytes({0xAB, 0xCD}), TypeId::VarBinary, 4, Kind::Binary, 0, 0, "\xAB\xCD"},
      {"uniqueidentifier", Wire().bytes({0x24, 16, 16}).bytes(hex("33221100 5544 7766 8899 AABBCCDDEEFF")), TypeId::UniqueIdentifier, 0,
       Kind::Text, 0, 0, "00112233-4455-6677-8899-AABBCCDDEEFF"},
      {"ntext as isql sends it", Wire().u8(0x63).u32(0x7FFFFFFE).bytes(kChinesePrc).u32(4).bytes(utf16("hi")), TypeId::NText, 0,
       Kind::Text, 0, 0, "hi"},
      {"ntext NULL", Wire().u8(0x63).u32(0x7FFFFFFE).bytes(kChinesePrc).u32(0xFFFFFFFF), TypeId::NText, 0, Kind::Null},
      // sql_variant: the base type's byte, its property bytes, then the value without a length.
      {"sql_variant int", Wire().u8(0x62).u32(8016).u32(6).bytes({0x38, 0}).u32(5), TypeId::SqlVariant, 0, Kind::Integer, 5},
      {"sql_variant varchar(10) in code page 936",
       Wire().u8(0x62).u32(8016).u32(13).bytes({0xA7, 7}).bytes(kChinesePrc).u16(10).bytes({0xD6, 0xD0, 0xCE, 0xC4}),
       TypeId::SqlVariant, 0, Kind::Text, 0, 0, "中文"},
      {"sql_variant decimal(5,2)", Wire().u8(0x62).u32(8016).u32(9).bytes({0x6A, 2, 5, 2, 1}).u32(12345), TypeId::SqlVariant, 0,
       Kind::Decimal, 12345},
      {"sql_variant datetime2(3)", Wire().u8(0x62).u32(8016).u32(10).bytes({0x2A, 1, 3, 0xE8, 0x03, 0x00, 0x00, 0xD9, 0x44, 0x0B}),
       TypeId::SqlVariant, 0, Kind::DateTime, 44926, 0, "", wire::kTicksPerSecond},
      {"sql_variant NULL", Wire().u8(0x62).u32(8016).u32(0), TypeId::SqlVariant, 0, Kind::Null},
      // XMLTYPE: SCHEMA_PRESENT, then a PLP of UTF-16; a schema collection's names are read past.
      {"xml", Wire().bytes({0xF1, 0}).u64(8).u32(8).bytes(utf16("<a/>")).u32(0), TypeId::Xml, -1, Kind::Text, 0, 0, "<a/>"},
      {"xml of a schema collection",
       Wire().bytes({0xF1, 1}).bvarchar("master").bvarchar("dbo").u16(2).bytes(utf16("sc")).u64(4).u32(4).bytes(utf16("中文")).u32(0),
       TypeId::Xml, -1, Kind::Text, 0, 0, "中文"},
      {"xml NULL", Wire().bytes({0xF1, 0}).u64(0xFFFFFFFFFFFFFFFF), TypeId::Xml, -1, Kind::Null},
  };
}


}  // namespace

namespace {

tds::Decoded<wire::Value> decodeTypeAndValue(const Bytes& b, tds::CodePages& pages, tds::TypeInfo& type) {
  auto t = tds::decodeTypeInfo(b, tds::TdsVersion::V7_4);
  if (!t.ok()) return tds::Decoded<wire::Value>::from(t);
  type = t.value;
  auto v = tds::decodeValue(t.value, std::span<const uint8_t>(b).subspan(t.consumed), pages);
  if (v.ok()) v.consumed += t.consumed;
  return v;
}

TEST(RpcParameter, DecodesEveryTypeTheClientsSend) {
  tds::CodePages pages;
  for (const auto& c : paramCases()) {
    SCOPED_TRACE(c.name);
    tds::TypeInfo type;
    auto v = decodeTypeAndValue(c.typeAndValue, pages, type);
    ASSERT_TRUE(v.ok()) << v.error;
    EXPECT_EQ(v.consumed, c.typeAndValue.size());
    auto sql = tds::sqlTypeOf(type);
    EXPECT_EQ(sql.id, c.type);
    if (c.length) {
      EXPECT_EQ(sql.length, c.length);
    }
    EXPECT_EQ(v.value.kind, c.kind);
    if (c.kind == Kind::Decimal) {
      EXPECT_TRUE(v.value.unscaled == c.i);
    } else {
      EXPECT_EQ(v.value.i, c.i);
    }
    EXPECT_EQ(v.value.d, c.d);
    EXPECT_EQ(v.value.s, c.s);
    EXPECT_EQ(v.value.ticks, c.ticks);
    expectPrefixesNeedMore(c.typeAndValue, [&](const Bytes& b) {
      tds::TypeInfo t;
      return decodeTypeAndValue(b, pages, t);
    });
  }
}

TEST(RpcParameter, DecimalKeepsPrecisionAndScale) {
  auto t = tds::decodeTypeInfo(hex("6A 09 12 02"), tds::TdsVersion::V7_4);
  ASSERT_TRUE(t.ok());
  auto sql = tds::sqlTypeOf(t.value);
  EXPECT_EQ(sql.precision, 18);
  EXPECT_EQ(sql.scale, 2);
}

TEST(RpcParameter, SqlVariantKeepsItsBaseType) {
  tds::CodePages pages;
  tds::TypeInfo t;
  auto text = decodeTypeAndValue(
      Wire().u8(0x62).u32(8016).u32(12).bytes({0xA7, 7}).bytes(kLatin1).u16(10).bytes({0x61, 0xE9, 0x62}), pages, t);
  ASSERT_TRUE(text.ok()) << text.error;
  ASSERT_TRUE(text.value.variantBase);
  EXPECT_EQ(text.value.variantBase->id, TypeId::VarChar);
  EXPECT_EQ(text.value.variantBase->length, 10);
  EXPECT_EQ(text.value.variantBase->collation, wire::packCollation({0x09, 0x04, 0xD0, 0x00, 0x34}));
  EXPECT_EQ(text.value.s, "aéb");
  auto number = decodeTypeAndValue(Wire().u8(0x62).u32(8016).u32(9).bytes({0x6C, 2, 9, 4, 0}).u32(7), pages, t);
  ASSERT_TRUE(number.ok()) << number.error;
  ASSERT_TRUE(number.value.variantBase);
  EXPECT_EQ(number.value.variantBase->id, TypeId::Numeric);
  EXPECT_EQ(number.value.variantBase->precision, 9);
  EXPECT_EQ(number.value.variantBase->scale, 4);
  EXPECT_TRUE(number.value.unscaled == -7);
}

TEST(RpcParameter, RejectsLyingLengthsAndUnknownTypes) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"int of 3 bytes", hex("26 03 03 010203")},
      {"value size differs from TYPE_INFO", hex("26 04 02 0100")},
      {"bit of 2 bytes", hex("68 02 02 0101")},
      {"varchar longer than its maximum", Wire().u8(0xA7).u16(2).bytes(kChinesePrc).u16(3).bytes({1, 2, 3})},
      {"nvarchar of odd length", Wire().u8(0xE7).u16(20).bytes(kChinesePrc).u16(3).bytes({0x41, 0, 0x42})},
      {"PLP chunks longer than the total", Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(2).u32(4).bytes(utf16("ab")).u32(0)},
      {"PLP chunks shorter than the total", Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(10).u32(2).bytes(utf16("a")).u32(0)},
      {"decimal precision 39", hex("6A 11 27 00")},
      {"decimal scale above precision", hex("6A 05 05 06")},
      {"decimal beyond 38 digits", Wire().bytes({0x6A, 17, 38, 0, 17, 1}).u64(~0ull).u64(~0ull)},
      {"decimal value longer than its size", Wire().bytes({0x6A, 5, 9, 0, 9, 1}).u64(1)},
      {"time scale 8", hex("29 08")},
      {"nchar with PLP length", Wire().u8(0xEF).u16(0xFFFF).bytes(kChinesePrc)},
      {"sql_variant of no base type", Wire().u8(0x62).u32(8016).u32(3).bytes({0xF1, 0, 0})},
      {"sql_variant of a text base", Wire().u8(0x62).u32(8016).u32(3).bytes({0x23, 0, 0})},
      {"sql_variant properties past its value", Wire().u8(0x62).u32(8016).u32(3).bytes({0xA7, 7, 0})},
      {"sql_variant int of 2 bytes", Wire().u8(0x62).u32(8016).u32(4).bytes({0x38, 0, 1, 0})},
      {"sql_variant intn of 9 bytes", Wire().u8(0x62).u32(8016).u32(11).bytes({0x26, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"sql_variant varchar longer than its maximum",
       Wire().u8(0x62).u32(8016).u32(12).bytes({0xA7, 7}).bytes(kChinesePrc).u16(2).bytes({1, 2, 3})},
      {"xml SCHEMA_PRESENT 2", hex("F1 02")},
      {"xml of odd length", Wire().bytes({0xF1, 0}).u64(3).u32(3).bytes({0x3C, 0, 0x61}).u32(0)},
  };
  tds::CodePages pages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tds::TypeInfo t;
    EXPECT_TRUE(decodeTypeAndValue(c.bytes, pages, t).failed());
  }
}

TEST(RpcParameter, HugeDeclaredLengthsDoNotAllocateOrRead) {
  tds::CodePages pages;
  tds::TypeInfo t;
  // A PLP that claims 2^62 bytes and an ntext that claims 2 GiB: not there, so "need more".
  auto plp = decodeTypeAndValue(Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc).u64(1ull << 62).u32(0x7FFFFFFF), pages, t);
  EXPECT_TRUE(plp.needMore());
  auto ntext = decodeTypeAndValue(Wire().u8(0x63).u32(0x7FFFFFFE).bytes(kChinesePrc).u32(0x7FFFFFFE), pages, t);
  EXPECT_TRUE(ntext.needMore());
}

}  // namespace
