// Decodes TYPE_INFO from the shape the type-facts table gives it; see type_info.h.

#include "tds/type_info.h"

#include <cstdio>
#include <optional>
#include <string>

#include "tds/type_facts.h"

namespace tds {

bool TypeInfo::plp() const { return maxLength == kPlpMaxLength && typeFacts(type).plp; }

namespace {

using Result = Decoded<TypeInfo>;

// "0x1F": the type byte as the protocol's documents write it.
std::string typeByte(uint8_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code);
  return text;
}

bool sizeAllowed(const TypeFacts& f, uint32_t size) { return size < 32 && (f.sizes >> size & 1u); }

// The TYPE_INFO's body after the type byte, checked against what its type allows.
std::optional<std::string> readBody(const TypeFacts& f, ByteReader& r, TdsVersion version, TypeInfo& t) {
  switch (f.body) {
    case TypeInfoBody::None:
      t.maxLength = f.fixedSize;
      break;
    case TypeInfoBody::MaxLength:
      t.maxLength = static_cast<uint32_t>(r.le(f.lengthWidth));
      if (!r.short_() && f.lengthWidth == 1 && !sizeAllowed(f, t.maxLength))
        return "type " + typeByte(static_cast<uint8_t>(f.type)) + " with size " + std::to_string(t.maxLength);
      break;
    case TypeInfoBody::LengthPrecisionScale:
      t.maxLength = r.u8();
      t.precision = r.u8();
      t.scale = r.u8();
      if (!r.short_() && (!sizeAllowed(f, t.maxLength) || t.precision < 1 || t.precision > 38 || t.scale > t.precision))
        return std::string("decimal TYPE_INFO out of range");
      break;
    case TypeInfoBody::Scale:
      t.scale = r.u8();
      if (!r.short_() && t.scale > 7) return std::string("time scale above 7");
      t.maxLength = static_cast<uint32_t>(timeBytes(t.scale) + (t.type == WireType::TimeN ? 0 : 3) +
                                          (t.type == WireType::DateTimeOffsetN ? 2 : 0));
      break;
    case TypeInfoBody::XmlInfo: {
      // A schema collection's database and owner (B_VARCHAR) and name (US_VARCHAR), in UTF-16
      // characters: read past, as the value is held untyped.
      t.maxLength = kPlpMaxLength;
      const uint8_t schemaPresent = r.u8();
      if (!r.short_() && schemaPresent > 1) return std::string("xml SCHEMA_PRESENT above 1");
      if (schemaPresent == 1) {
        r.take(2u * r.u8());
        r.take(2u * r.u8());
        r.take(2u * r.u16());
      }
      break;
    }
  }
  if (f.collation && hasCollation(version)) {
    ByteSpan c = r.take(5);
    if (c.size() == 5) {
      t.hasCollation = true;
      for (int i = 0; i < 5; ++i) t.collation[i] = c[i];
    }
  }
  return std::nullopt;
}

}  // namespace

Decoded<TypeInfo> decodeTypeInfo(ByteSpan bytes, TdsVersion version) {
  ByteReader r(bytes);
  uint8_t code = r.u8();
  if (r.short_()) return Result::more(r.missing());
  const TypeFacts* facts = findTypeFacts(code);
  if (!facts) return Result::fail("unsupported data type " + typeByte(code));
  TypeInfo t;
  t.type = facts->type;
  if (auto error = readBody(*facts, r, version, t)) return Result::fail(*error);
  if (r.short_()) return Result::more(r.missing());
  if (t.maxLength == kPlpMaxLength && facts->lengthWidth == 2 && !facts->plp)
    return Result::fail("fixed-length character type with PLP length");
  if (!hasPlp(version) && t.plp()) return Result::fail("PLP type before TDS 7.2");
  return Result::success(t, r.position());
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
    // An untyped NULL is an int NULL, as the literal NULL is.
    case WireType::Null: return id(TypeId::Int);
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
      d.scale = t.scale;
      return id(TypeId::DateTime2);
    case WireType::DateTimeOffsetN:
      d.scale = t.scale;
      return id(TypeId::DateTimeOffset);
    case WireType::BigVarChr: return sized(TypeId::VarChar, varLength);
    case WireType::BigChar: return sized(TypeId::Char, varLength);
    case WireType::NVarChar: return sized(TypeId::NVarChar, varLength < 0 ? -1 : varLength / 2);
    case WireType::NChar: return sized(TypeId::NChar, varLength / 2);
    case WireType::BigVarBin: return sized(TypeId::VarBinary, varLength);
    case WireType::BigBinary: return sized(TypeId::Binary, varLength);
    case WireType::Text: return id(TypeId::Text);
    case WireType::NText: return id(TypeId::NText);
    case WireType::Image: return id(TypeId::Image);
    case WireType::Variant: return id(TypeId::SqlVariant);
    case WireType::Xml: return sized(TypeId::Xml, -1);
  }
  return d;
}

}  // namespace tds
