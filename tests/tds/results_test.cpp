// COLMETADATA and ROW: every column type with real wire types, varchar in code page 936
// under Chinese_PRC_CI_AS, nvarchar in UTF-16, NULL per type, and values that do not fit.
#include <gtest/gtest.h>

#include "tds/colmetadata.h"
#include "tds/row.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;
using tds::TdsVersion;
using wire::TypeId;
using Kind = wire::Value::Kind;

const Bytes kChinesePrc = {0x04, 0x08, 0xD0, 0x00, 0x00};

wire::ColumnInfo column(TypeId id, int length = 0, int precision = 0, int scale = 0) {
  wire::ColumnInfo c;
  c.name = "c";
  c.type.id = id;
  c.type.length = length;
  c.type.precision = precision;
  c.type.scale = scale;
  return c;
}

wire::Value integer(int64_t v) {
  wire::Value x;
  x.kind = Kind::Integer;
  x.i = v;
  return x;
}
wire::Value text(const std::string& s) {
  wire::Value x;
  x.kind = Kind::Text;
  x.s = s;
  return x;
}
wire::Value decimal(int64_t unscaled) {
  wire::Value x;
  x.kind = Kind::Decimal;
  x.unscaled = unscaled;
  return x;
}
wire::Value real(double d) {
  wire::Value x;
  x.kind = Kind::Real;
  x.d = d;
  return x;
}
// Days since 1900-01-01 and 100-ns ticks since midnight, at `offset` minutes east of UTC.
wire::Value dateTime(int64_t days, int64_t ticks, int16_t offset = 0) {
  wire::Value x;
  x.kind = Kind::DateTime;
  x.i = days;
  x.ticks = ticks;
  x.offset = offset;
  return x;
}
constexpr int64_t kSecond = wire::kTicksPerSecond;
const wire::Value kNull;

struct Case {
  const char* name;
  wire::ColumnInfo column;
  Bytes typeInfo;                       // after UserType and Flags
  std::vector<std::pair<wire::Value, Bytes>> values;
  TdsVersion version = TdsVersion::V7_4;
};

std::vector<Case> cases() {
  return {
      {"int", column(TypeId::Int), hex("26 04"), {{integer(-2), hex("04 FEFFFFFF")}, {kNull, hex("00")}}},
      {"tinyint", column(TypeId::TinyInt), hex("26 01"), {{integer(255), hex("01 FF")}}},
      {"smallint", column(TypeId::SmallInt), hex("26 02"), {{integer(-32768), hex("02 0080")}}},
      {"bigint", column(TypeId::BigInt), hex("26 08"), {{integer(1), hex("08 0100000000000000")}, {kNull, hex("00")}}},
      {"bit", column(TypeId::Bit), hex("68 01"), {{integer(1), hex("01 01")}, {integer(0), hex("01 00")}, {kNull, hex("00")}}},
      {"float", column(TypeId::Float), hex("6D 08"), {{real(1.5), hex("08 000000000000F83F")}, {integer(2), hex("08 0000000000000040")}}},
      {"real", column(TypeId::Real), hex("6D 04"), {{real(1.5), hex("04 0000C03F")}}},
      {"decimal(18,2)", column(TypeId::Decimal, 0, 18, 2), hex("6A 09 12 02"),
       {{decimal(12345), hex("09 01 3930000000000000")}, {decimal(-150), hex("09 00 9600000000000000")},
        {integer(3), hex("09 01 2C01000000000000")}, {kNull, hex("00")}}},
      {"decimal(5,0) fits four bytes", column(TypeId::Decimal, 0, 5, 0), hex("6A 05 05 00"), {{decimal(99999), hex("05 01 9F860100")}}},
      {"numeric(38,4)", column(TypeId::Numeric, 0, 38, 4), hex("6C 11 26 04"), {{decimal(1), hex("11 01 01000000000000000000000000000000")}}},
      {"money", column(TypeId::Money), hex("6E 08"), {{decimal(12345), hex("08 00000000 39300000")}, {decimal(-1), hex("08 FFFFFFFF FFFFFFFF")}}},
      {"varchar(10) in code page 936", column(TypeId::VarChar, 10), Wire().u8(0xA7).u16(10).bytes(kChinesePrc),
       {{text("中文"), hex("0400 D6D0CEC4")}, {text(""), hex("0000")}, {kNull, hex("FFFF")}, {text("a😀"), hex("0200 613F")}}},
      {"varchar cut at a character boundary", column(TypeId::VarChar, 3), Wire().u8(0xA7).u16(3).bytes(kChinesePrc),
       {{text("中文"), hex("0200 D6D0")}}},
      {"char(4) is padded", column(TypeId::Char, 4), Wire().u8(0xAF).u16(4).bytes(kChinesePrc),
       {{text("ab"), hex("0400 61622020")}, {text("中"), hex("0400 D6D02020")}, {kNull, hex("FFFF")}}},
      {"nvarchar(5) length in bytes", column(TypeId::NVarChar, 5), Wire().u8(0xE7).u16(10).bytes(kChinesePrc),
       {{text("中"), hex("0200 2D4E")}, {text(""), hex("0000")}, {kNull, hex("FFFF")}, {text("😀"), hex("0400 3DD800DE")}}},
      {"nchar(2) is padded", column(TypeId::NChar, 2), Wire().u8(0xEF).u16(4).bytes(kChinesePrc), {{text("a"), hex("0400 61002000")}}},
      {"sysname", column(TypeId::SysName), Wire().u8(0xE7).u16(256).bytes(kChinesePrc), {{text("t"), hex("0200 7400")}}},
      {"nvarchar(max) is PLP", column(TypeId::NVarChar, -1), Wire().u8(0xE7).u16(0xFFFF).bytes(kChinesePrc),
       {{text("ab"), hex("0400000000000000 04000000 61006200 00000000")},
        {text(""), hex("0000000000000000 00000000")},
        {kNull, hex("FFFFFFFFFFFFFFFF")}}},
      {"varchar(max) is PLP in code page 936", column(TypeId::VarChar, -1), Wire().u8(0xA7).u16(0xFFFF).bytes(kChinesePrc),
       {{text("中"), hex("0200000000000000 02000000 D6D0 00000000")}}},
      {"nvarchar(max) before 7.2 is ntext", column(TypeId::NVarChar, -1), Wire().u8(0x63).u32(0x7FFFFFFE).bytes(kChinesePrc).u16(0),
       {{text("a"), Wire().u8(16).bytes(Bytes(24, 0)).u32(2).bytes({0x61, 0x00})}, {kNull, hex("00")}},
       TdsVersion::V7_1},
      // xml: XMLTYPE with SCHEMA_PRESENT 0 and PLP UTF-16 values; ntext, as SQL Server sends it, before 7.2.
      {"xml is XMLTYPE", column(TypeId::Xml, -1), hex("F1 00"),
       {{text("<a/>"), hex("0800000000000000 08000000 3C0061002F003E00 00000000")}, {kNull, hex("FFFFFFFFFFFFFFFF")}}},
      {"xml before 7.2 is ntext", column(TypeId::Xml, -1), Wire().u8(0x63).u32(0x7FFFFFFE).bytes(kChinesePrc).u16(0),
       {{text("<a/>"), Wire().u8(16).bytes(Bytes(24, 0)).u32(8).utf16("<a/>")}, {kNull, hex("00")}},
       TdsVersion::V7_1},
      {"text", column(TypeId::Text), Wire().u8(0x23).u32(0x7FFFFFFF).bytes(kChinesePrc).u8(0),
       {{text("中"), Wire().u8(16).bytes(Bytes(24, 0)).u32(2).bytes({0xD6, 0xD0})}, {kNull, hex("00")}}},
      {"varbinary(4)", column(TypeId::VarBinary, 4), hex("A5 0400"), {{[] { wire::Value v; v.kind = Kind::Binary; v.s = "\x01\x02"; return v; }(), hex("0200 0102")}}},
      // datetime in 1/300 s: .0033333 is one tick, the last tick of a day rounds into the next.
      {"datetime", column(TypeId::DateTime), hex("6F 08"),
       {{dateTime(44926, kSecond), hex("08 7EAF0000 2C010000")}, {dateTime(44926, 33333), hex("08 7EAF0000 01000000")},
        {dateTime(44926, 86400 * kSecond - 1), hex("08 7FAF0000 00000000")}, {kNull, hex("00")}}},
      {"smalldatetime", column(TypeId::SmallDateTime), hex("6F 04"), {{dateTime(44926, 61 * 60 * kSecond + 100), hex("04 7EAF 3D00")}}},
      {"date", column(TypeId::Date), hex("28"), {{dateTime(44926, 0), hex("03 D9440B")}, {kNull, hex("00")}}},
      {"datetime2", column(TypeId::DateTime2, 0, 0, 7), hex("2A 07"), {{dateTime(44926, kSecond + 1), hex("08 8196980000 D9440B")}}},
      {"datetime2(3) rounds to its unit", column(TypeId::DateTime2, 0, 0, 3), hex("2A 03"), {{dateTime(44926, 10005000), hex("07 E9030000 D9440B")}}},
      {"time(7)", column(TypeId::Time, 0, 0, 7), hex("29 07"), {{dateTime(0, 1), hex("05 0100000000")}}},
      {"time(0)", column(TypeId::Time, 0, 0, 0), hex("29 00"), {{dateTime(0, 2 * kSecond), hex("03 020000")}}},
      // datetimeoffset goes as UTC and the offset: 05:30 at +05:30 is midnight UTC.
      {"datetimeoffset", column(TypeId::DateTimeOffset, 0, 0, 7), hex("2B 07"),
       {{dateTime(44926, 5 * 3600 * kSecond + 30 * 60 * kSecond, 330), hex("0A 0000000000 D9440B 4A01")},
        {dateTime(44926, 0, -60), hex("0A 0068C46108 D9440B C4FF")}}},
      {"date before 7.3 is nvarchar", column(TypeId::Date), Wire().u8(0xE7).u16(20).bytes(kChinesePrc),
       {{dateTime(44926, 0), Wire().u16(20).utf16("2023-01-02")}}, TdsVersion::V7_2},
      {"datetime2 before 7.3 is nvarchar", column(TypeId::DateTime2, 0, 0, 7), Wire().u8(0xE7).u16(54).bytes(kChinesePrc),
       {{dateTime(44926, kSecond + 1), Wire().u16(54).utf16("2023-01-02 00:00:01.0000001")}}, TdsVersion::V7_2},
      {"datetimeoffset(2) before 7.3 is nvarchar", column(TypeId::DateTimeOffset, 0, 0, 2), Wire().u8(0xE7).u16(58).bytes(kChinesePrc),
       {{dateTime(44926, kSecond, -330), Wire().u16(58).utf16("2023-01-02 00:00:01.00 -05:30")}}, TdsVersion::V7_1},
      {"uniqueidentifier", column(TypeId::UniqueIdentifier), hex("24 10"),
       {{text("00112233-4455-6677-8899-AABBCCDDEEFF"), hex("10 33221100 5544 7766 8899 AABBCCDDEEFF")}}},
  };
}

TEST(Results, EachTypeHasItsTypeInfoAndValues) {
  tds::CodePage cp936("CP936");
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto format = tds::formatOf(c.column, c.version);
    Bytes meta;
    tds::encodeColMetadata({c.column}, {format}, c.version, meta);
    Bytes expected = Wire().u8(0x81).u16(1);
    if (tds::isAtLeast(c.version, TdsVersion::V7_2)) expected.insert(expected.end(), 4, 0);
    else expected.insert(expected.end(), 2, 0);
    expected.push_back(0x01);  // fNullable
    expected.push_back(0x00);
    expected.insert(expected.end(), c.typeInfo.begin(), c.typeInfo.end());
    expected.insert(expected.end(), {0x01, 'c', 0x00});
    EXPECT_EQ(meta, expected);
    for (const auto& [value, bytes] : c.values) {
      Bytes row;
      tds::encodeRow({format}, {value}, cp936, row);
      Bytes want{0xD1};
      want.insert(want.end(), bytes.begin(), bytes.end());
      EXPECT_EQ(row, want) << "value '" << value.s << "' / " << value.i;
    }
  }
}

TEST(Results, ColumnNamesAndNullabilityInMetadata) {
  wire::ColumnInfo id = column(TypeId::Int);
  id.name = "名称";
  id.nullable = false;
  wire::ColumnInfo unnamed = column(TypeId::Bit);
  unnamed.name = "";
  Bytes meta;
  tds::encodeColMetadata({id, unnamed}, tds::formatsOf({id, unnamed}, TdsVersion::V7_4), TdsVersion::V7_4, meta);
  EXPECT_EQ(meta, Wire().u8(0x81).u16(2).u32(0).u16(0).bytes({0x38}).bvarchar("名称").u32(0).u16(1).bytes({0x68, 1}).u8(0).get());
}

// A NOT NULL column of a type with a fixed-length form goes out in it: the type byte alone, and
// values without a length. Types without one keep their N form.
TEST(Results, NotNullColumnsGoOutInTheFixedLengthTypes) {
  struct Case {
    const char* name;
    wire::ColumnInfo column;
    Bytes typeInfo;
    wire::Value value;
    Bytes bytes;
  };
  const Case cases[] = {
      {"tinyint", column(TypeId::TinyInt), hex("30"), integer(200), hex("C8")},
      {"smallint", column(TypeId::SmallInt), hex("34"), integer(-2), hex("FEFF")},
      {"int", column(TypeId::Int), hex("38"), integer(12), hex("0C000000")},
      {"bigint", column(TypeId::BigInt), hex("7F"), integer(1), hex("0100000000000000")},
      {"bit", column(TypeId::Bit), hex("32"), integer(1), hex("01")},
      {"real", column(TypeId::Real), hex("3B"), real(1.5), hex("0000C03F")},
      {"float", column(TypeId::Float), hex("3E"), real(1.5), hex("000000000000F83F")},
      {"money", column(TypeId::Money), hex("3C"), decimal(12345), hex("00000000 39300000")},
      {"smallmoney", column(TypeId::SmallMoney), hex("7A"), decimal(12345), hex("39300000")},
      {"datetime", column(TypeId::DateTime), hex("3D"), dateTime(44926, kSecond), hex("7EAF0000 2C010000")},
      {"smalldatetime", column(TypeId::SmallDateTime), hex("3A"), dateTime(44926, 0), hex("7EAF 0000")},
      {"decimal stays DECIMALN", column(TypeId::Decimal, 0, 5, 2), hex("6A 05 05 02"), decimal(150), hex("05 01 96000000")},
      {"date stays DATEN", column(TypeId::Date), hex("28"), dateTime(44926, 0), hex("03 D9440B")},
  };
  tds::CodePage cp936("CP936");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire::ColumnInfo notNull = c.column;
    notNull.nullable = false;
    auto format = tds::formatOf(notNull, TdsVersion::V7_4);
    Bytes meta;
    tds::encodeColMetadata({notNull}, {format}, TdsVersion::V7_4, meta);
    Bytes expected = Wire().u8(0x81).u16(1).u32(0).u16(0).get();
    expected.insert(expected.end(), c.typeInfo.begin(), c.typeInfo.end());
    expected.insert(expected.end(), {0x01, 'c', 0x00});
    EXPECT_EQ(meta, expected);
    Bytes row;
    tds::encodeRow({format}, {c.value}, cp936, row);
    Bytes want{0xD1};
    want.insert(want.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(row, want);
  }
}

// A NULL where the column was described NOT NULL is refused, the row left out: a fixed-length
// type has no way to say NULL, and anything written would shift the client's reading.
TEST(Results, NullInAFixedLengthColumnIsRefusedNotWritten) {
  wire::ColumnInfo c = column(TypeId::Int);
  c.nullable = false;
  tds::CodePage cp936("CP936");
  Bytes row = hex("AA");
  try {
    tds::encodeRow({tds::formatOf(c, TdsVersion::V7_4)}, {kNull}, cp936, row);
    FAIL() << "a NULL was written";
  } catch (const tds::EncodeError& e) {
    EXPECT_EQ(e.number, 8630);
  }
  EXPECT_EQ(row, hex("AA"));
}

TEST(Results, ValuesThatDoNotFitRaiseTheServersErrorAndLeaveNoPartialRow) {
  tds::CodePage cp936("CP936");
  struct Bad {
    const char* name;
    wire::ColumnInfo column;
    wire::Value value;
    int number;
  } cases[] = {
      {"smallint overflow", column(TypeId::SmallInt), integer(70000), 8115},
      {"tinyint negative", column(TypeId::TinyInt), integer(-1), 8115},
      {"decimal(5,2) beyond its precision", column(TypeId::Decimal, 0, 5, 2), decimal(10000000), 8115},
      {"text in an int column", column(TypeId::Int), text("abc"), 245},
      {"text in a datetime column", column(TypeId::DateTime), text("yesterday"), 241},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wire::ColumnInfo first = column(TypeId::Int);
    auto formats = tds::formatsOf({first, c.column}, TdsVersion::V7_4);
    Bytes out = {0xAA, 0xBB};
    try {
      tds::encodeRow(formats, {integer(1), c.value}, cp936, out);
      ADD_FAILURE() << "no error";
    } catch (const tds::EncodeError& e) {
      EXPECT_EQ(e.number, c.number);
    }
    EXPECT_EQ(out, Bytes({0xAA, 0xBB}));
  }
}

TEST(Results, NumbersGoIntoStringColumnsAsText) {
  tds::CodePage cp936("CP936");
  auto format = tds::formatOf(column(TypeId::VarChar, 30), TdsVersion::V7_4);
  Bytes row;
  tds::encodeRow({format}, {integer(-42)}, cp936, row);
  EXPECT_EQ(row, hex("D1 0300 2D3432"));
  EXPECT_EQ(tds::formatDateTime(dateTime(44926, kSecond)), "2023-01-02 00:00:01.000");
  EXPECT_EQ(tds::formatDateTime(dateTime(0, 86399 * kSecond + 9966667)), "1900-01-01 23:59:59.997");
  EXPECT_EQ(tds::formatDateTime(dateTime(0, 86399 * kSecond + 9966667), TypeId::Time, 7), "23:59:59.9966667");
}

}  // namespace
