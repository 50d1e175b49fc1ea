// Writes one value in its column's wire format, converting it as SQL Server would; see
// encode_value.h. Choosing the formats is column_format.cpp's; the NULL form and the text
// form come from the type facts.

#include "tds/encode_value.h"

#include "common/calendar.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tds/protocol.h"
#include "tds/type_facts.h"

namespace tds {

namespace {

using Value = wire::Value;
using Kind = Value::Kind;

using wire::kTicksPerDay;
using wire::kTicksPerSecond;
// TEXTPTR length and the timestamp that follows it in text/ntext/image values (2.2.7.19).
constexpr uint8_t kTextPointerLength = 16;
constexpr std::size_t kTextTimestampLength = 8;

const char* typeName(WireType t, uint32_t size) {
  switch (t) {
    case WireType::Int1:
    case WireType::Int2:
    case WireType::Int4:
    case WireType::Int8:
    case WireType::IntN: return size == 1 ? "tinyint" : size == 2 ? "smallint" : size == 4 ? "int" : "bigint";
    case WireType::Bit:
    case WireType::BitN: return "bit";
    case WireType::Flt4:
    case WireType::Flt8:
    case WireType::FltN: return size == 4 ? "real" : "float";
    case WireType::Money:
    case WireType::Money4:
    case WireType::MoneyN: return size == 4 ? "smallmoney" : "money";
    case WireType::DecimalN: return "decimal";
    case WireType::NumericN: return "numeric";
    case WireType::DateTime:
    case WireType::DateTim4:
    case WireType::DateTimN: return size == 4 ? "smalldatetime" : "datetime";
    case WireType::Guid: return "uniqueidentifier";
    default: return "expression";
  }
}

[[noreturn]] void conversionFailed(const Value& v, const ColumnFormat& f) {
  std::string what = v.kind == Kind::Text ? "varchar" : "value";
  throw EncodeError(245, "Conversion failed when converting the " + what + " value '" + v.s +
                             "' to data type " + typeName(f.wire.type, f.wire.maxLength) + ".");
}

[[noreturn]] void overflow(const ColumnFormat& f) {
  throw EncodeError(8115, std::string("Arithmetic overflow error converting expression to data type ") +
                              typeName(f.wire.type, f.wire.maxLength) + ".");
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

int64_t pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int64_t toInteger(const Value& v, const ColumnFormat& f) {
  switch (v.kind) {
    case Kind::Integer:
      return v.i;
    case Kind::Decimal:
      if (v.unscaled > std::numeric_limits<int64_t>::max() ||
          v.unscaled < std::numeric_limits<int64_t>::min())
        overflow(f);
      return static_cast<int64_t>(v.unscaled);
    case Kind::Real:
      if (!std::isfinite(v.d) || std::fabs(v.d) >= 9.2e18) overflow(f);
      return static_cast<int64_t>(v.d);
    case Kind::Text: {
      std::string t = trimmed(v.s);
      char* end = nullptr;
      errno = 0;
      long long n = std::strtoll(t.c_str(), &end, 10);
      if (t.empty() || *end != '\0') conversionFailed(v, f);
      if (errno == ERANGE) overflow(f);
      return n;
    }
    default:
      conversionFailed(v, f);
  }
}

double toDouble(const Value& v, const ColumnFormat& f) {
  switch (v.kind) {
    case Kind::Real: return v.d;
    case Kind::Integer: return static_cast<double>(v.i);
    case Kind::Decimal: return static_cast<double>(v.unscaled);
    case Kind::Text: {
      std::string t = trimmed(v.s);
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0') conversionFailed(v, f);
      return d;
    }
    default:
      conversionFailed(v, f);
  }
}

// The unscaled value of a decimal/money column of scale `scale`.
__int128 toUnscaled(const Value& v, const ColumnFormat& f, int scale) {
  switch (v.kind) {
    case Kind::Decimal:
      return v.unscaled;
    case Kind::Integer: {
      __int128 n = v.i, bound = 1;
      for (int k = 0; k < 37; ++k) bound *= 10;
      for (int k = 0; k < scale; ++k) {
        if (n > bound || n < -bound) overflow(f);
        n *= 10;
      }
      return n;
    }
    case Kind::Real:
    case Kind::Text: {
      double d = v.kind == Kind::Real ? v.d : toDouble(v, f);
      double scaled = std::round(d * std::pow(10.0, scale));
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e38) overflow(f);
      return static_cast<__int128>(scaled);
    }
    default:
      conversionFailed(v, f);
  }
}

std::string numberText(const Value& v, const ColumnFormat& f) {
  // A sql_variant as text (before TDS 7.1): its value as its base type writes it.
  if (v.variantBase) {
    const wire::DataType& base = *v.variantBase;
    const bool money = base.id == wire::TypeId::Money || base.id == wire::TypeId::SmallMoney;
    if (v.kind == Kind::Decimal) return wire::decimalText(v.unscaled, money ? 4 : base.scale);
    if (v.kind == Kind::DateTime) return formatDateTime(v, base.id, base.scale);
  }
  switch (v.kind) {
    case Kind::Integer:
      return std::to_string(v.i);
    case Kind::Decimal:
      // Unscaled digits: the engine never hands a decimal to a string column.
      return wire::decimalText(v.unscaled, 0);
    case Kind::Real: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.15g", v.d);
      return buf;
    }
    case Kind::DateTime:
      return f.textOf == wire::TypeId::Int ? formatDateTime(v) : formatDateTime(v, f.textOf, f.textScale);
    default:
      return v.s;
  }
}

// The value's text or bytes, at most `maxBytes` of them: UTF-16LE, code page bytes, or raw.
void putTextBytes(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out, std::size_t maxBytes) {
  const std::string& text = (v.kind == Kind::Text || v.kind == Kind::Binary) ? v.s : numberText(v, f);
  const TypeFacts& facts = typeFacts(f.wire.type);
  if (facts.unicode) {
    wire::utf::appendUtf16le(maxBytes == SIZE_MAX ? std::string_view(text) : wire::utf::prefixUtf16(text, maxBytes / 2),
                             out);
  } else if (!facts.collation || v.kind == Kind::Binary) {
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), maxBytes)));
  } else if (maxBytes == SIZE_MAX) {
    cp.appendFromUtf8(text, out);
  } else {
    cp.appendFromUtf8Bounded(text, maxBytes, out);
  }
}

void putPadding(const ColumnFormat& f, std::size_t have, Bytes& out) {
  std::size_t want = f.wire.maxLength;
  if (f.wire.type == WireType::NChar) {
    for (; have + 2 <= want; have += 2) putU16(out, u' ');
  } else {
    uint8_t pad = f.wire.type == WireType::BigBinary ? 0 : ' ';
    for (; have < want; ++have) putU8(out, pad);
  }
}

void putGuid(const Value& v, const ColumnFormat& f, Bytes& out) {
  uint8_t b[16];
  if (v.kind == Kind::Binary && v.s.size() == 16) {
    for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(v.s[i]);
  } else if (v.kind == Kind::Text) {
    std::string hex;
    for (char c : v.s)
      if (c != '-' && c != '{' && c != '}') hex.push_back(c);
    if (hex.size() != 32) conversionFailed(v, f);
    uint8_t raw[16];
    for (int i = 0; i < 16; ++i) {
      char* end;
      std::string byte = hex.substr(2 * i, 2);
      long x = std::strtol(byte.c_str(), &end, 16);
      if (*end != '\0') conversionFailed(v, f);
      raw[i] = static_cast<uint8_t>(x);
    }
    // Text order to the wire's: the first three groups are little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) b[i] = raw[order[i]];
  } else {
    conversionFailed(v, f);
  }
  putU8(out, 16);
  putBytes(out, std::span<const uint8_t>(b, 16));
}

void dateTimeOf(const Value& v, const ColumnFormat& f, int64_t& days, int64_t& ticks) {
  if (v.kind == Kind::DateTime) {
    days = v.i;
    ticks = v.ticks;
  } else if (v.kind == Kind::Integer) {
    days = v.i;
    ticks = 0;
  } else {
    (void)f;
    throw EncodeError(241, "Conversion failed when converting date and/or time from character string.");
  }
  if (ticks < 0 || ticks >= kTicksPerDay) ticks = ((ticks % kTicksPerDay) + kTicksPerDay) % kTicksPerDay;
}

// NULL in the column's form: a zero text pointer, PLP NULL, CHARBIN_NULL or a zero length. A
// fixed-length type has no form for it: the column was described NOT NULL, and a NULL in it is
// the engine's fault, refused rather than written into a stream the client would misread.
void putNull(const ColumnFormat& f, Bytes& out) {
  if (typeFacts(f.wire.type).lengthWidth == 0)
    throw EncodeError(8630, "Internal Query Processor Error: The query processor encountered an unexpected error during execution.");
  if (f.legacyLob) putU8(out, 0);
  else if (f.wire.plp()) putU64(out, kPlpNull);
  else if (typeFacts(f.wire.type).lengthWidth == 2) putU16(out, kUShortNull);
  else putU8(out, 0);
}

// The 1-byte length of an N type's value; a fixed-length type's value has none.
void putSize(const ColumnFormat& f, uint32_t size, Bytes& out) {
  if (typeFacts(f.wire.type).lengthWidth != 0) putU8(out, static_cast<uint8_t>(size));
}

void putInteger(const ColumnFormat& f, const Value& v, Bytes& out) {
  const TypeInfo& t = f.wire;
  int64_t n = toInteger(v, f);
  bool fits = t.maxLength == 1   ? (n >= 0 && n <= 255)
              : t.maxLength == 2 ? (n >= INT16_MIN && n <= INT16_MAX)
              : t.maxLength == 4 ? (n >= INT32_MIN && n <= INT32_MAX)
                                 : true;
  if (!fits) overflow(f);
  putSize(f, t.maxLength, out);
  putLe(out, static_cast<uint64_t>(n), static_cast<int>(t.maxLength));
}

void putBit(const ColumnFormat& f, const Value& v, Bytes& out) {
  bool on = v.kind == Kind::Real ? v.d != 0 : toInteger(v, f) != 0;
  putSize(f, 1, out);
  putU8(out, on ? 1 : 0);
}

void putReal(const ColumnFormat& f, const Value& v, Bytes& out) {
  double d = toDouble(v, f);
  putSize(f, f.wire.maxLength, out);
  if (f.wire.maxLength == 4) putFloat(out, static_cast<float>(d));
  else putDouble(out, d);
}

// money is two 32-bit halves, the high one first (2.2.5.5.1.4).
void putMoney(const ColumnFormat& f, const Value& v, Bytes& out) {
  __int128 n = toUnscaled(v, f, 4);
  if (n < std::numeric_limits<int64_t>::min() || n > std::numeric_limits<int64_t>::max()) overflow(f);
  if (f.wire.maxLength == 4) {
    if (n < INT32_MIN || n > INT32_MAX) overflow(f);
    putSize(f, 4, out);
    putU32(out, static_cast<uint32_t>(n));
  } else {
    putSize(f, 8, out);
    uint64_t u = static_cast<uint64_t>(n);
    putU32(out, static_cast<uint32_t>(u >> 32));
    putU32(out, static_cast<uint32_t>(u));
  }
}

void putDecimal(const ColumnFormat& f, const Value& v, Bytes& out) {
  const TypeInfo& t = f.wire;
  __int128 n = toUnscaled(v, f, t.scale);
  unsigned __int128 magnitude = n < 0 ? 0 - static_cast<unsigned __int128>(n) : static_cast<unsigned __int128>(n);
  // The value must have no more digits than the column's precision.
  unsigned __int128 limit = 1;
  for (int k = 0; k < t.precision; ++k) limit *= 10;
  if (magnitude >= limit) overflow(f);
  putU8(out, static_cast<uint8_t>(t.maxLength));
  putU8(out, n < 0 ? 0 : 1);  // sign: 1 = positive
  std::size_t bytes = t.maxLength - 1;
  for (std::size_t i = 0; i < bytes; ++i) putU8(out, i < 16 ? static_cast<uint8_t>(magnitude >> (8 * i)) : 0);
}

// datetime and smalldatetime: days from 1900 and 1/300 s ticks, or days and minutes.
void putDateTime(const ColumnFormat& f, const Value& v, Bytes& out) {
  int64_t days, ticks;
  dateTimeOf(v, f, days, ticks);
  if (f.wire.maxLength == 4) {
    int64_t minutes = (ticks + 30 * kTicksPerSecond) / (60 * kTicksPerSecond);
    if (minutes >= 1440) minutes = 0, ++days;
    if (days < 0 || days > 65535) overflow(f);
    putSize(f, 4, out);
    putU16(out, static_cast<uint16_t>(days));
    putU16(out, static_cast<uint16_t>(minutes));
  } else {
    if (days < INT32_MIN || days > INT32_MAX) overflow(f);
    int64_t t300 = (ticks * kDateTimeTicksPerSecond + kTicksPerSecond / 2) / kTicksPerSecond;
    if (t300 >= 86400 * kDateTimeTicksPerSecond) t300 = 0, ++days;
    putSize(f, 8, out);
    putU32(out, static_cast<uint32_t>(days));
    putU32(out, static_cast<uint32_t>(t300));
  }
}

// date, time, datetime2 and datetimeoffset: time units of the scale, then days from
// 0001-01-01, then the offset in minutes; datetimeoffset's time and date are UTC's.
void putTemporal(const ColumnFormat& f, const Value& v, Bytes& out) {
  const TypeInfo& t = f.wire;
  int64_t days, ticks;
  dateTimeOf(v, f, days, ticks);
  const bool offset = t.type == WireType::DateTimeOffsetN && v.kind == Kind::DateTime;
  if (offset) {
    ticks -= int64_t{v.offset} * 60 * kTicksPerSecond;
    while (ticks < 0) ticks += kTicksPerDay, --days;
    while (ticks >= kTicksPerDay) ticks -= kTicksPerDay, ++days;
  }
  putU8(out, static_cast<uint8_t>(t.maxLength));
  if (t.type != WireType::DateN) {
    const int64_t unit = pow10(7 - t.scale);
    int64_t units = (ticks + unit / 2) / unit;
    if (units * unit >= kTicksPerDay) units = 0, ++days;
    putLe(out, static_cast<uint64_t>(units), timeBytes(t.scale));
  }
  if (t.type != WireType::TimeN) {
    int64_t d = days + kDaysFrom0001To1900;
    if (d < 0 || d > 0xFFFFFF) overflow(f);
    putLe(out, static_cast<uint64_t>(d), 3);
  }
  if (t.type == WireType::DateTimeOffsetN) putU16(out, static_cast<uint16_t>(offset ? v.offset : 0));
}

// (max) types: the known total length, one chunk, the terminator (2.2.5.2.3).
void putPlp(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out) {
  std::size_t totalAt = out.size();
  putU64(out, 0);
  std::size_t chunkAt = out.size();
  putU32(out, 0);
  putTextBytes(f, v, cp, out, SIZE_MAX);
  uint64_t size = out.size() - chunkAt - 4;
  if (size == 0) {
    out.resize(chunkAt);
  } else {
    for (int i = 0; i < 4; ++i) out[chunkAt + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  for (int i = 0; i < 8; ++i) out[totalAt + i] = static_cast<uint8_t>(size >> (8 * i));
  putU32(out, 0);
}

void putShortLength(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out) {
  std::size_t lengthAt = out.size();
  putU16(out, 0);
  putTextBytes(f, v, cp, out, f.wire.maxLength);
  std::size_t have = out.size() - lengthAt - 2;
  if (f.padded) putPadding(f, have, out);
  patchU16(out, lengthAt, static_cast<uint16_t>(out.size() - lengthAt - 2));
}

// text, ntext and image: the value's text pointer and timestamp, then a 4-byte length.
void putLongLength(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out) {
  putU8(out, kTextPointerLength);
  const auto pointer = static_cast<unsigned __int128>(v.unscaled);
  for (uint8_t i = 0; i < kTextPointerLength; ++i) out.push_back(static_cast<uint8_t>(pointer >> (8 * i)));
  const auto timestamp = static_cast<uint64_t>(v.ticks);
  for (std::size_t i = 0; i < kTextTimestampLength; ++i) out.push_back(static_cast<uint8_t>(timestamp >> (8 * i)));
  std::size_t lengthAt = out.size();
  putU32(out, 0);
  putTextBytes(f, v, cp, out, SIZE_MAX);
  uint32_t size = static_cast<uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(size >> (8 * i));
}

// The properties SSVARIANTTYPE gives a base type beside its byte (2.2.5.5.4): precision and
// scale, a scale, a maximum length, or a collation and a maximum length.
void putVariantProperties(const TypeInfo& t, Bytes& out) {
  switch (t.type) {
    case WireType::DecimalN:
    case WireType::NumericN:
      putU8(out, t.precision);
      putU8(out, t.scale);
      break;
    case WireType::TimeN:
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN: putU8(out, t.scale); break;
    case WireType::BigVarBin:
    case WireType::BigBinary: putU16(out, static_cast<uint16_t>(t.maxLength)); break;
    case WireType::BigVarChr:
    case WireType::BigChar:
    case WireType::NVarChar:
    case WireType::NChar:
      putBytes(out, t.collation);
      putU16(out, static_cast<uint16_t>(t.maxLength));
      break;
    default: break;
  }
}

// sql_variant: a 4-byte length (0 for NULL), the base type's byte, its properties, then the
// value as a NOT NULL column of the base type holds it without its own length.
void putVariant(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out) {
  if (v.isNull() || !v.variantBase) return putU32(out, 0);
  wire::ColumnInfo column;
  column.type = *v.variantBase;
  column.nullable = false;
  const ColumnFormat base = formatOf(column, f.variantVersion);
  const std::size_t lengthAt = out.size();
  putU32(out, 0);
  putU8(out, static_cast<uint8_t>(base.wire.type));
  const std::size_t propertiesAt = out.size();
  putU8(out, 0);
  putVariantProperties(base.wire, out);
  out[propertiesAt] = static_cast<uint8_t>(out.size() - propertiesAt - 1);
  Value inner = v;
  inner.variantBase.reset();
  const std::size_t valueAt = out.size();
  encodeValue(base, inner, cp, out);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(valueAt),
            out.begin() + static_cast<std::ptrdiff_t>(valueAt + typeFacts(base.wire.type).lengthWidth));
  const uint32_t length = static_cast<uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace

std::string formatDateTime(const Value& v, wire::TypeId type, int scale) {
  wire::calendar::Civil c = wire::calendar::civil(v.i);
  const int64_t seconds = v.ticks / kTicksPerSecond, fraction = v.ticks % kTicksPerSecond;
  char date[16], time[40];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", c.year, c.month, c.day);
  if (type == wire::TypeId::Date) return date;
  int n = std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  if (type == wire::TypeId::DateTime || type == wire::TypeId::SmallDateTime) {
    std::snprintf(time + n, sizeof time - n, ".%03lld", static_cast<long long>((fraction + 5000) / 10000));
  } else if (scale > 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07lld", static_cast<long long>(fraction));
    n += std::snprintf(time + n, sizeof time - n, ".%.*s", scale, digits);
  }
  if (type == wire::TypeId::DateTimeOffset) {
    int a = v.offset < 0 ? -v.offset : v.offset;
    std::snprintf(time + std::strlen(time), sizeof time - std::strlen(time), " %c%02d:%02d", v.offset < 0 ? '-' : '+', a / 60, a % 60);
  }
  if (type == wire::TypeId::Time) return time;
  return std::string(date) + " " + time;
}

void encodeValue(const ColumnFormat& f, const Value& v, CodePage& cp, Bytes& out) {
  if (f.wire.type == WireType::Variant) return putVariant(f, v, cp, out);
  if (v.isNull()) return putNull(f, out);
  switch (f.wire.type) {
    case WireType::Int1:
    case WireType::Int2:
    case WireType::Int4:
    case WireType::Int8:
    case WireType::IntN: return putInteger(f, v, out);
    case WireType::Bit:
    case WireType::BitN: return putBit(f, v, out);
    case WireType::Flt4:
    case WireType::Flt8:
    case WireType::FltN: return putReal(f, v, out);
    case WireType::Money:
    case WireType::Money4:
    case WireType::MoneyN: return putMoney(f, v, out);
    case WireType::DecimalN:
    case WireType::NumericN: return putDecimal(f, v, out);
    case WireType::DateTime:
    case WireType::DateTim4:
    case WireType::DateTimN: return putDateTime(f, v, out);
    case WireType::DateN:
    case WireType::TimeN:
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN: return putTemporal(f, v, out);
    case WireType::Guid: return putGuid(v, f, out);
    default:
      break;
  }
  switch (typeFacts(f.wire.type).lengthWidth) {
    case 2: return f.wire.plp() ? putPlp(f, v, cp, out) : putShortLength(f, v, cp, out);
    case 4: return putLongLength(f, v, cp, out);
    default: conversionFailed(v, f);
  }
}

}  // namespace tds
