// Decodes TYPE_INFO and one value of it, bounds-checked; see type_info.h. Encoding for
// results is column_format.cpp's and row.cpp's.

#include "tds/type_info.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace tds {

bool TypeInfo::plp() const {
  switch (type) {
    case WireType::BigVarBin:
    case WireType::BigVarChr:
    case WireType::NVarChar:
      return maxLength == kPlpMaxLength;
    default:
      return false;
  }
}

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

bool isCharacterType(WireType t) {
  return t == WireType::BigVarChr || t == WireType::BigChar || t == WireType::Text;
}
bool isUnicodeType(WireType t) {
  return t == WireType::NVarChar || t == WireType::NChar || t == WireType::NText;
}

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
        return dateTime(days, int64_t{minutes} * 60 * kDateTimeTicksPerSecond);
      } else {
        int32_t days = static_cast<int32_t>(r.u32());
        uint32_t ticks = r.u32();
        return dateTime(days, ticks);
      }
    default:
      return Value{};
  }
}

std::size_t fixedSize(WireType t) {
  switch (t) {
    case WireType::Int1:
    case WireType::Bit:
      return 1;
    case WireType::Int2:
      return 2;
    case WireType::Int4:
    case WireType::DateTim4:
    case WireType::Flt4:
    case WireType::Money4:
      return 4;
    case WireType::Money:
    case WireType::DateTime:
    case WireType::Flt8:
    case WireType::Int8:
      return 8;
    default:
      return 0;
  }
}

bool sizeAllowed(WireType t, uint8_t size) {
  switch (t) {
    case WireType::IntN:
      return size == 1 || size == 2 || size == 4 || size == 8;
    case WireType::BitN:
      return size == 1;
    case WireType::FltN:
    case WireType::MoneyN:
    case WireType::DateTimN:
      return size == 4 || size == 8;
    case WireType::Guid:
      return size == 16;
    case WireType::DecimalN:
    case WireType::NumericN:
      return size >= 2 && size <= 17;
    default:
      return false;
  }
}

Value textValue(const TypeInfo& type, ByteSpan data, CodePages& pages) {
  Value v;
  if (isUnicodeType(type.type)) {
    v.kind = Value::Kind::Text;
    v.s = wire::utf::fromUtf16le(data.data(), data.size());
  } else if (isCharacterType(type.type)) {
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

// TIMEN's byte count for a scale (2.2.5.4.2).
std::size_t timeBytes(uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

int64_t timeToTicks(uint64_t units, uint8_t scale) {
  // 10^-scale second units to 1/300 second, rounded.
  int64_t p = pow10(scale);
  return static_cast<int64_t>((static_cast<unsigned __int128>(units) * kDateTimeTicksPerSecond + p / 2) / p);
}

}  // namespace

Decoded<TypeInfo> decodeTypeInfo(ByteSpan bytes, TdsVersion version) {
  ByteReader r(bytes);
  TypeInfo t;
  uint8_t code = r.u8();
  if (r.short_()) return Decoded<TypeInfo>::more(r.missing());
  t.type = static_cast<WireType>(code);
  auto readCollation = [&] {
    if (!hasCollation(version)) return;
    ByteSpan c = r.take(5);
    if (c.size() == 5) {
      t.hasCollation = true;
      for (int i = 0; i < 5; ++i) t.collation[i] = c[i];
    }
  };
  switch (t.type) {
    case WireType::Int1:
    case WireType::Bit:
    case WireType::Int2:
    case WireType::Int4:
    case WireType::DateTim4:
    case WireType::Flt4:
    case WireType::Money:
    case WireType::DateTime:
    case WireType::Flt8:
    case WireType::Money4:
    case WireType::Int8:
      t.maxLength = static_cast<uint32_t>(fixedSize(t.type));
      break;
    case WireType::Guid:
    case WireType::IntN:
    case WireType::BitN:
    case WireType::FltN:
    case WireType::MoneyN:
    case WireType::DateTimN:
      t.maxLength = r.u8();
      if (!r.short_() && !sizeAllowed(t.type, static_cast<uint8_t>(t.maxLength)))
        return Decoded<TypeInfo>::fail("type 0x" + std::to_string(code) + " with size " +
                                       std::to_string(t.maxLength));
      break;
    case WireType::DecimalN:
    case WireType::NumericN:
      t.maxLength = r.u8();
      t.precision = r.u8();
      t.scale = r.u8();
      if (!r.short_() && (!sizeAllowed(t.type, static_cast<uint8_t>(t.maxLength)) || t.precision < 1 ||
                          t.precision > 38 || t.scale > t.precision))
        return Decoded<TypeInfo>::fail("decimal TYPE_INFO out of range");
      break;
    case WireType::DateN:
      t.maxLength = 3;
      break;
    case WireType::TimeN:
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN:
      t.scale = r.u8();
      if (!r.short_() && t.scale > 7) return Decoded<TypeInfo>::fail("time scale above 7");
      t.maxLength = static_cast<uint32_t>(timeBytes(t.scale) + (t.type == WireType::TimeN ? 0 : 3) +
                                          (t.type == WireType::DateTimeOffsetN ? 2 : 0));
      break;
    case WireType::BigVarChr:
    case WireType::BigChar:
    case WireType::NVarChar:
    case WireType::NChar:
      t.maxLength = r.u16();
      readCollation();
      break;
    case WireType::BigVarBin:
    case WireType::BigBinary:
      t.maxLength = r.u16();
      break;
    case WireType::Text:
    case WireType::NText:
      t.maxLength = r.u32();
      readCollation();
      break;
    case WireType::Image:
      t.maxLength = r.u32();
      break;
    default:
      return Decoded<TypeInfo>::fail("unsupported data type 0x" + std::to_string(code));
  }
  if (r.short_()) return Decoded<TypeInfo>::more(r.missing());
  if (t.maxLength == kPlpMaxLength && (t.type == WireType::BigChar || t.type == WireType::NChar ||
                                       t.type == WireType::BigBinary))
    return Decoded<TypeInfo>::fail("fixed-length character type with PLP length");
  if (!hasPlp(version) && t.plp()) return Decoded<TypeInfo>::fail("PLP type before TDS 7.2");
  return Decoded<TypeInfo>::success(t, r.position());
}

Decoded<wire::Value> decodeValue(const TypeInfo& type, ByteSpan bytes, CodePages& pages) {
  ByteReader r(bytes);
  auto done = [&](Value v) -> Result {
    if (r.short_()) return Result::more(r.missing());
    return Result::success(std::move(v), r.position());
  };
  switch (type.type) {
    case WireType::Int1:
    case WireType::Bit:
    case WireType::Int2:
    case WireType::Int4:
    case WireType::DateTim4:
    case WireType::Flt4:
    case WireType::Money:
    case WireType::DateTime:
    case WireType::Flt8:
    case WireType::Money4:
    case WireType::Int8: {
      if (!r.has(type.maxLength)) return Result::more(r.missing());
      return done(fixedValue(type.type, r, type.maxLength));
    }
    case WireType::IntN:
    case WireType::BitN:
    case WireType::FltN:
    case WireType::MoneyN:
    case WireType::DateTimN: {
      uint8_t size = r.u8();
      if (r.short_()) return Result::more(r.missing());
      if (size == 0) return done(Value{});
      if (size != type.maxLength) return Result::fail("value size differs from its TYPE_INFO");
      if (!r.has(size)) return Result::more(r.missing());
      return done(fixedValue(type.type, r, size));
    }
    case WireType::Guid: {
      uint8_t size = r.u8();
      if (r.short_()) return Result::more(r.missing());
      if (size == 0) return done(Value{});
      if (size != 16) return Result::fail("uniqueidentifier value of " + std::to_string(size) + " bytes");
      ByteSpan b = r.take(16);
      if (r.short_()) return Result::more(r.missing());
      return done(guidValue(b));
    }
    case WireType::DecimalN:
    case WireType::NumericN: {
      uint8_t size = r.u8();
      if (r.short_()) return Result::more(r.missing());
      if (size == 0) return done(Value{});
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
      return done(decimal(sign == 0 ? -v : v));
    }
    case WireType::DateN:
    case WireType::TimeN:
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN: {
      uint8_t size = r.u8();
      if (r.short_()) return Result::more(r.missing());
      if (size == 0) return done(Value{});
      if (size != type.maxLength) return Result::fail("date/time value size differs from its TYPE_INFO");
      if (!r.has(size)) return Result::more(r.missing());
      int64_t ticks = 0;
      int64_t days = 0;
      if (type.type != WireType::DateN) ticks = timeToTicks(r.le(timeBytes(type.scale)), type.scale);
      if (type.type != WireType::TimeN) days = static_cast<int64_t>(r.le(3)) - kDaysFrom0001To1900;
      if (type.type == WireType::DateTimeOffsetN) {
        // The stored time is UTC; the engine has no offsets, so it gets the local time.
        int64_t offsetMinutes = signExtend(r.u16(), 2);
        ticks += offsetMinutes * 60 * kDateTimeTicksPerSecond;
        const int64_t perDay = 86400 * kDateTimeTicksPerSecond;
        while (ticks < 0) ticks += perDay, --days;
        while (ticks >= perDay) ticks -= perDay, ++days;
      }
      return done(dateTime(days, ticks));
    }
    case WireType::BigVarChr:
    case WireType::BigChar:
    case WireType::NVarChar:
    case WireType::NChar:
    case WireType::BigVarBin:
    case WireType::BigBinary: {
      if (type.plp()) {
        uint64_t total = r.u64();
        if (r.short_()) return Result::more(r.missing());
        if (total == kPlpNull) return done(Value{});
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
        if (isUnicodeType(type.type) && data.size() % 2) return Result::fail("odd UTF-16 length");
        return done(textValue(type, data, pages));
      }
      uint16_t len = r.u16();
      if (r.short_()) return Result::more(r.missing());
      if (len == kUShortNull) return done(Value{});
      if (len > type.maxLength) return Result::fail("value longer than its declared maximum");
      if (isUnicodeType(type.type) && len % 2) return Result::fail("odd UTF-16 length");
      ByteSpan data = r.take(len);
      if (r.short_()) return Result::more(r.missing());
      return done(textValue(type, data, pages));
    }
    case WireType::Text:
    case WireType::NText:
    case WireType::Image: {
      uint32_t len = r.u32();
      if (r.short_()) return Result::more(r.missing());
      if (len == kLongNull) return done(Value{});
      if (isUnicodeType(type.type) && len % 2) return Result::fail("odd UTF-16 length");
      ByteSpan data = r.take(len);
      if (r.short_()) return Result::more(r.missing());
      return done(textValue(type, data, pages));
    }
  }
  return Result::fail("unsupported data type");
}

wire::DataType sqlTypeOf(const TypeInfo& t) {
  using wire::TypeId;
  wire::DataType d;
  auto id = [&](TypeId i) {
    d.id = i;
    return d;
  };
  auto sized = [&](TypeId i, int length) {
    d.id = i;
    d.length = length;
    return d;
  };
  const int varLength = t.maxLength == kPlpMaxLength ? -1 : static_cast<int>(t.maxLength);
  switch (t.type) {
    case WireType::Int1: return id(TypeId::TinyInt);
    case WireType::Bit:
    case WireType::BitN: return id(TypeId::Bit);
    case WireType::Int2: return id(TypeId::SmallInt);
    case WireType::Int4: return id(TypeId::Int);
    case WireType::Int8: return id(TypeId::BigInt);
    case WireType::IntN:
      return id(t.maxLength == 1 ? TypeId::TinyInt : t.maxLength == 2 ? TypeId::SmallInt
                : t.maxLength == 4 ? TypeId::Int : TypeId::BigInt);
    case WireType::Flt4: return id(TypeId::Real);
    case WireType::Flt8: return id(TypeId::Float);
    case WireType::FltN: return id(t.maxLength == 4 ? TypeId::Real : TypeId::Float);
    case WireType::Money4: return id(TypeId::SmallMoney);
    case WireType::Money: return id(TypeId::Money);
    case WireType::MoneyN: return id(t.maxLength == 4 ? TypeId::SmallMoney : TypeId::Money);
    case WireType::DateTim4: return id(TypeId::SmallDateTime);
    case WireType::DateTime: return id(TypeId::DateTime);
    case WireType::DateTimN: return id(t.maxLength == 4 ? TypeId::SmallDateTime : TypeId::DateTime);
    case WireType::DecimalN:
    case WireType::NumericN:
      d.id = t.type == WireType::DecimalN ? TypeId::Decimal : TypeId::Numeric;
      d.precision = t.precision;
      d.scale = t.scale;
      d.precisionGiven = true;
      return d;
    case WireType::Guid: return id(TypeId::UniqueIdentifier);
    case WireType::DateN: return id(TypeId::Date);
    case WireType::TimeN:
      d.scale = t.scale;
      return id(TypeId::Time);
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN:
      d.scale = t.scale;
      return id(TypeId::DateTime2);
    case WireType::BigVarChr: return sized(TypeId::VarChar, varLength);
    case WireType::BigChar: return sized(TypeId::Char, varLength);
    case WireType::NVarChar: return sized(TypeId::NVarChar, varLength < 0 ? -1 : varLength / 2);
    case WireType::NChar: return sized(TypeId::NChar, varLength / 2);
    case WireType::BigVarBin: return sized(TypeId::VarBinary, varLength);
    case WireType::BigBinary: return sized(TypeId::Binary, varLength);
    case WireType::Text: return id(TypeId::Text);
    case WireType::NText: return id(TypeId::NText);
    case WireType::Image: return id(TypeId::Image);
  }
  return d;
}

}  // namespace tds
