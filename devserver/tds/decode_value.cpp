// Decodes one RPC parameter value, bounds-checked against its TYPE_INFO; see decode_value.h.
// Which reader a type takes comes from its facts (the width of its length, PLP); each reader
// checks its own lengths.

#include "tds/decode_value.h"

#include "tds/type_facts.h"
#include "tds/type_info.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "tds/byte_writer.h"

namespace tds {

CodePage* CodePages::get(const char* name) {
  auto it = pages_.find(name);
  if (it != pages_.end()) return it->second.get();
  std::unique_ptr<CodePage> page;
  try {
    page = std::make_unique<CodePage>(name);
  } catch (const std::exception&) {
    page = nullptr;
  }
  CodePage* raw = page.get();
  pages_.emplace(name, std::move(page));
  return raw;
}

namespace {

using Value = wire::Value;
using Result = Decoded<Value>;

Value integer(int64_t v) {
  Value out;
  out.kind = Value::Kind::Integer;
  out.i = v;
  return out;
}

Value real(double d) {
  Value out;
  out.kind = Value::Kind::Real;
  out.d = d;
  return out;
}

Value decimal(__int128 unscaled) {
  Value out;
  out.kind = Value::Kind::Decimal;
  out.unscaled = unscaled;
  return out;
}

Value dateTime(int64_t days, int64_t ticks) {
  Value out;
  out.kind = Value::Kind::DateTime;
  out.i = days;
  out.ticks = ticks;
  return out;
}

int64_t signExtend(uint64_t v, std::size_t bytes) {
  if (bytes >= 8) return static_cast<int64_t>(v);
  uint64_t sign = 1ull << (8 * bytes - 1);
  return static_cast<int64_t>((v ^ sign) - sign);
}

int64_t pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The integer-like fixed and N types: `size` bytes, little-endian.
Value fixedValue(WireType t, ByteReader& r, std::size_t size) {
  switch (t) {
    case WireType::Int1:
    case WireType::Bit:
    case WireType::BitN:
      return integer(static_cast<int64_t>(r.le(size)) & (t == WireType::Int1 ? 0xFF : 1));
    case WireType::Int2:
    case WireType::Int4:
    case WireType::Int8:
      return integer(signExtend(r.le(size), size));
    case WireType::IntN:
      // tinyint is unsigned; the wider ones are signed.
      return size == 1 ? integer(r.u8()) : integer(signExtend(r.le(size), size));
    case WireType::Flt4:
    case WireType::FltN:
      if (size == 4 || t == WireType::Flt4) {
        uint32_t bits = r.u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return real(f);
      } else {
        uint64_t bits = r.u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return real(d);
      }
    case WireType::Flt8: {
      uint64_t bits = r.u64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return real(d);
    }
    case WireType::Money4:
      return decimal(static_cast<int32_t>(r.u32()));
    case WireType::Money:
    case WireType::MoneyN: {
      if (size == 4) return decimal(static_cast<int32_t>(r.u32()));
      uint32_t high = r.u32();
      uint32_t low = r.u32();
      return decimal(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
    }
    case WireType::DateTim4:
    case WireType::DateTime:
    case WireType::DateTimN:
      if (size == 4 || t == WireType::DateTim4) {
        uint16_t days = r.u16();
        uint16_t minutes = r.u16();
        return dateTime(days, int64_t{minutes} * 60 * wire::kTicksPerSecond);
      } else {
        int32_t days = static_cast<int32_t>(r.u32());
        uint32_t t300 = r.u32();
        return dateTime(days, (int64_t{t300} * wire::kTicksPerSecond + kDateTimeTicksPerSecond / 2) /
                                  kDateTimeTicksPerSecond);
      }
    default:
      return Value{};
  }
}

Value textValue(const TypeInfo& type, ByteSpan data, CodePages& pages) {
  Value v;
  const TypeFacts& facts = typeFacts(type.type);
  if (facts.unicode) {
    v.kind = Value::Kind::Text;
    v.s = wire::utf::fromUtf16le(data.data(), data.size());
  } else if (facts.collation) {
    v.kind = Value::Kind::Text;
    CodePage* page = type.hasCollation ? pages.get(codePageOf(type.collation)) : pages.get("CP1252");
    if (page) v.s = page->toUtf8(data);
    else v.s.assign(data.begin(), data.end());
  } else {
    v.kind = Value::Kind::Binary;
    v.s.assign(data.begin(), data.end());
  }
  return v;
}

Value guidValue(ByteSpan b) {
  // The first three groups are little-endian on the wire.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  Value v;
  v.kind = Value::Kind::Text;
  v.s = text;
  return v;
}

// 10^-scale second units to 100-ns ticks.
int64_t timeToTicks(uint64_t units, uint8_t scale) { return static_cast<int64_t>(units) * pow10(7 - scale); }

Result done(ByteReader& r, Value v) {
  if (r.short_()) return Result::more(r.missing());
  return Result::success(std::move(v), r.position());
}

Result decodeFixed(const TypeInfo& type, ByteReader& r) {
  if (type.type == WireType::Null) return done(r, Value{});
  if (!r.has(type.maxLength)) return Result::more(r.missing());
  return done(r, fixedValue(type.type, r, type.maxLength));
}

// INTN, BITN, FLTN, MONEYN, DATETIMN: a size byte, 0 for NULL, else the TYPE_INFO's size.
Result decodeSized(const TypeInfo& type, ByteReader& r) {
  uint8_t size = r.u8();
  if (r.short_()) return Result::more(r.missing());
  if (size == 0) return done(r, Value{});
  if (size != type.maxLength) return Result::fail("value size differs from its TYPE_INFO");
  if (!r.has(size)) return Result::more(r.missing());
  return done(r, fixedValue(type.type, r, size));
}

Result decodeGuid(ByteReader& r) {
  uint8_t size = r.u8();
  if (r.short_()) return Result::more(r.missing());
  if (size == 0) return done(r, Value{});
  if (size != 16) return Result::fail("uniqueidentifier value of " + std::to_string(size) + " bytes");
  ByteSpan b = r.take(16);
  if (r.short_()) return Result::more(r.missing());
  return done(r, guidValue(b));
}

// A sign byte (1 = positive) and the magnitude, little-endian (2.2.5.5.1.3).
Result decodeDecimal(const TypeInfo& type, ByteReader& r) {
  uint8_t size = r.u8();
  if (r.short_()) return Result::more(r.missing());
  if (size == 0) return done(r, Value{});
  if (size > type.maxLength || size < 2) return Result::fail("decimal value size out of range");
  uint8_t sign = r.u8();
  ByteSpan mag = r.take(size - 1u);
  if (r.short_()) return Result::more(r.missing());
  unsigned __int128 m = 0;
  for (std::size_t i = mag.size(); i-- > 0;) m = (m << 8) | mag[i];
  // 10^38: no decimal has more digits.
  unsigned __int128 limit = 1;
  for (int k = 0; k < 38; ++k) limit *= 10;
  if (m >= limit) return Result::fail("decimal parameter beyond 38 digits");
  __int128 v = static_cast<__int128>(m);
  return done(r, decimal(sign == 0 ? -v : v));
}

// DATEN, TIMEN, DATETIME2N, DATETIMEOFFSETN: time units of the scale, then days from 0001-01-01,
// then the offset in minutes.
Result decodeTemporal(const TypeInfo& type, ByteReader& r) {
  uint8_t size = r.u8();
  if (r.short_()) return Result::more(r.missing());
  if (size == 0) return done(r, Value{});
  if (size != type.maxLength) return Result::fail("date/time value size differs from its TYPE_INFO");
  if (!r.has(size)) return Result::more(r.missing());
  int64_t ticks = 0;
  int64_t days = 0;
  if (type.type != WireType::DateN) ticks = timeToTicks(r.le(timeBytes(type.scale)), type.scale);
  if (type.type != WireType::TimeN) days = static_cast<int64_t>(r.le(3)) - kDaysFrom0001To1900;
  int16_t offset = 0;
  if (type.type == WireType::DateTimeOffsetN) {
    // The time and date are UTC's; the value carries the local time and its offset.
    offset = static_cast<int16_t>(signExtend(r.u16(), 2));
    ticks += int64_t{offset} * 60 * wire::kTicksPerSecond;
    while (ticks < 0) ticks += wire::kTicksPerDay, --days;
    while (ticks >= wire::kTicksPerDay) ticks -= wire::kTicksPerDay, ++days;
  }
  Value v = dateTime(days, ticks);
  v.offset = offset;
  return done(r, std::move(v));
}

// UTF-16 comes in whole code units.
bool oddUtf16(const TypeInfo& type, std::size_t bytes) { return typeFacts(type.type).unicode && bytes % 2; }

// PLP: the total length (or unknown), chunks, a zero terminator (2.2.5.2.3).
Result decodePlp(const TypeInfo& type, ByteReader& r, CodePages& pages) {
  uint64_t total = r.u64();
  if (r.short_()) return Result::more(r.missing());
  if (total == kPlpNull) return done(r, Value{});
  Bytes data;
  while (true) {
    uint32_t chunk = r.u32();
    if (r.short_()) return Result::more(r.missing());
    if (chunk == 0) break;
    ByteSpan part = r.take(chunk);
    if (r.short_()) return Result::more(r.missing());
    data.insert(data.end(), part.begin(), part.end());
    if (total != kPlpUnknownLength && data.size() > total)
      return Result::fail("PLP chunks longer than the total length");
  }
  if (total != kPlpUnknownLength && data.size() != total)
    return Result::fail("PLP chunks shorter than the total length");
  if (oddUtf16(type, data.size())) return Result::fail("odd UTF-16 length");
  return done(r, textValue(type, data, pages));
}

Result decodeShortLength(const TypeInfo& type, ByteReader& r, CodePages& pages) {
  uint16_t len = r.u16();
  if (r.short_()) return Result::more(r.missing());
  if (len == kUShortNull) return done(r, Value{});
  if (len > type.maxLength) return Result::fail("value longer than its declared maximum");
  if (oddUtf16(type, len)) return Result::fail("odd UTF-16 length");
  ByteSpan data = r.take(len);
  if (r.short_()) return Result::more(r.missing());
  return done(r, textValue(type, data, pages));
}

Result decodeLongLength(const TypeInfo& type, ByteReader& r, CodePages& pages) {
  uint32_t len = r.u32();
  if (r.short_()) return Result::more(r.missing());
  if (len == kLongNull) return done(r, Value{});
  if (oddUtf16(type, len)) return Result::fail("odd UTF-16 length");
  ByteSpan data = r.take(len);
  if (r.short_()) return Result::more(r.missing());
  return done(r, textValue(type, data, pages));
}

// The TYPE_INFO a sql_variant's base type byte and properties stand for, the value being
// `size` bytes; nullopt for a byte that is no base type or properties that do not fit it.
std::optional<TypeInfo> variantBaseType(uint8_t code, ByteSpan properties, std::size_t size) {
  const TypeFacts* facts = findTypeFacts(code);
  if (!facts || facts->type == WireType::Null || facts->lengthWidth > 2 || size > 8000) return std::nullopt;
  TypeInfo t;
  t.type = facts->type;
  ByteReader p(properties);
  switch (facts->body) {
    case TypeInfoBody::None: t.maxLength = facts->fixedSize; break;
    case TypeInfoBody::LengthPrecisionScale:
      t.precision = p.u8();
      t.scale = p.u8();
      t.maxLength = static_cast<uint32_t>(size + 1);
      if (t.precision < 1 || t.precision > 38 || t.scale > t.precision) return std::nullopt;
      break;
    case TypeInfoBody::Scale:
      t.scale = p.u8();
      if (t.scale > 7) return std::nullopt;
      t.maxLength = static_cast<uint32_t>(size);
      break;
    case TypeInfoBody::MaxLength:
      if (facts->lengthWidth == 1) {
        // An N type's value is one of the sizes the type has (int: 1, 2, 4 or 8 bytes).
        if (size >= 32 || !(facts->sizes >> size & 1u)) return std::nullopt;
        t.maxLength = static_cast<uint32_t>(size);
        break;
      }
      if (facts->collation) {
        ByteSpan c = p.take(5);
        if (c.size() == 5) {
          t.hasCollation = true;
          for (int i = 0; i < 5; ++i) t.collation[i] = c[i];
        }
      }
      t.maxLength = p.u16();
      break;
    case TypeInfoBody::XmlInfo: return std::nullopt;  // no sql_variant holds xml
  }
  if (p.short_() || p.position() != properties.size()) return std::nullopt;
  return t;
}

// SSVARIANTTYPE: a 4-byte length (0 for NULL), the base type's byte, the count of property
// bytes, the properties and the value without its own length (2.2.5.5.4).
Result decodeVariant(ByteReader& r, CodePages& pages) {
  uint32_t len = r.u32();
  if (r.short_()) return Result::more(r.missing());
  if (len == 0 || len == kLongNull) return done(r, Value{});
  ByteSpan body = r.take(len);
  if (r.short_()) return Result::more(r.missing());
  if (len < 2 || 2u + body[1] > len) return Result::fail("sql_variant value shorter than its header");
  const ByteSpan properties = body.subspan(2, body[1]), data = body.subspan(2u + body[1]);
  auto base = variantBaseType(body[0], properties, data.size());
  if (!base) return Result::fail("sql_variant of an unsupported base type");
  // The value with the length its base type's reader expects before it.
  Bytes framed;
  const int lengthWidth = typeFacts(base->type).lengthWidth;
  if (lengthWidth > 0) putLe(framed, data.size(), lengthWidth);
  framed.insert(framed.end(), data.begin(), data.end());
  Decoded<Value> inner = decodeValue(*base, framed, pages);
  if (!inner.ok() || inner.consumed != framed.size() || inner.value.isNull())
    return Result::fail("sql_variant value that does not fit its base type");
  wire::DataType type = sqlTypeOf(*base);
  if (base->hasCollation) type.collation = wire::packCollation(base->collation);
  inner.value.variantBase = std::make_shared<const wire::DataType>(type);
  return done(r, std::move(inner.value));
}

}  // namespace

Decoded<wire::Value> decodeValue(const TypeInfo& type, ByteSpan bytes, CodePages& pages) {
  ByteReader r(bytes);
  const TypeFacts* facts = findTypeFacts(static_cast<uint8_t>(type.type));
  if (!facts) return Result::fail("unsupported data type");
  switch (facts->lengthWidth) {
    case 0:
      return decodeFixed(type, r);
    case 1:
      if (facts->body == TypeInfoBody::LengthPrecisionScale) return decodeDecimal(type, r);
      if (facts->body == TypeInfoBody::MaxLength)
        return type.type == WireType::Guid ? decodeGuid(r) : decodeSized(type, r);
      return decodeTemporal(type, r);
    case 2:
      return type.plp() ? decodePlp(type, r, pages) : decodeShortLength(type, r, pages);
    default:
      return type.type == WireType::Variant ? decodeVariant(r, pages) : decodeLongLength(type, r, pages);
  }
}

}  // namespace tds
