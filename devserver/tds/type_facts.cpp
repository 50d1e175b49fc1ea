// The table of wire-type facts; see type_facts.h. One row a type, in the order of 2.2.5.4.

#include "tds/type_facts.h"

#include <array>

namespace tds {

namespace {

using B = TypeInfoBody;
constexpr TdsVersion k70 = TdsVersion::V7_0;
constexpr TdsVersion k71 = TdsVersion::V7_1;
constexpr TdsVersion k72 = TdsVersion::V7_2;
constexpr TdsVersion k73 = TdsVersion::V7_3A;

constexpr uint32_t sizes(std::initializer_list<int> allowed) {
  uint32_t bits = 0;
  for (int n : allowed) bits |= 1u << n;
  return bits;
}
constexpr uint32_t kDecimalSizes = sizes({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});

// type, fixedSize, lengthWidth, body, sizes, collation, unicode, plp, since
constexpr TypeFacts kFacts[] = {
    // Fixed-length (2.2.5.4.1).
    {WireType::Null, 0, 0, B::None, 0, false, false, false, k70},
    {WireType::Int1, 1, 0, B::None, 0, false, false, false, k70},
    {WireType::Bit, 1, 0, B::None, 0, false, false, false, k70},
    {WireType::Int2, 2, 0, B::None, 0, false, false, false, k70},
    {WireType::Int4, 4, 0, B::None, 0, false, false, false, k70},
    {WireType::DateTim4, 4, 0, B::None, 0, false, false, false, k70},
    {WireType::Flt4, 4, 0, B::None, 0, false, false, false, k70},
    {WireType::Money, 8, 0, B::None, 0, false, false, false, k70},
    {WireType::DateTime, 8, 0, B::None, 0, false, false, false, k70},
    {WireType::Flt8, 8, 0, B::None, 0, false, false, false, k70},
    {WireType::Money4, 4, 0, B::None, 0, false, false, false, k70},
    {WireType::Int8, 8, 0, B::None, 0, false, false, false, k70},
    // A 1-byte length (2.2.5.4.2).
    {WireType::Guid, 0, 1, B::MaxLength, sizes({16}), false, false, false, k70},
    {WireType::IntN, 0, 1, B::MaxLength, sizes({1, 2, 4, 8}), false, false, false, k70},
    {WireType::BitN, 0, 1, B::MaxLength, sizes({1}), false, false, false, k70},
    {WireType::DecimalN, 0, 1, B::LengthPrecisionScale, kDecimalSizes, false, false, false, k70},
    {WireType::NumericN, 0, 1, B::LengthPrecisionScale, kDecimalSizes, false, false, false, k70},
    {WireType::FltN, 0, 1, B::MaxLength, sizes({4, 8}), false, false, false, k70},
    {WireType::MoneyN, 0, 1, B::MaxLength, sizes({4, 8}), false, false, false, k70},
    {WireType::DateTimN, 0, 1, B::MaxLength, sizes({4, 8}), false, false, false, k70},
    {WireType::DateN, 3, 1, B::None, 0, false, false, false, k73},
    {WireType::TimeN, 0, 1, B::Scale, 0, false, false, false, k73},
    {WireType::DateTime2N, 0, 1, B::Scale, 0, false, false, false, k73},
    {WireType::DateTimeOffsetN, 0, 1, B::Scale, 0, false, false, false, k73},
    // A 2-byte length, or PLP (2.2.5.4.3).
    {WireType::BigVarBin, 0, 2, B::MaxLength, 0, false, false, true, k70},
    {WireType::BigVarChr, 0, 2, B::MaxLength, 0, true, false, true, k70},
    {WireType::BigBinary, 0, 2, B::MaxLength, 0, false, false, false, k70},
    {WireType::BigChar, 0, 2, B::MaxLength, 0, true, false, false, k70},
    {WireType::NVarChar, 0, 2, B::MaxLength, 0, true, true, true, k70},
    {WireType::NChar, 0, 2, B::MaxLength, 0, true, true, false, k70},
    // A 4-byte length (2.2.5.4.3).
    {WireType::Image, 0, 4, B::MaxLength, 0, false, false, false, k70},
    {WireType::Text, 0, 4, B::MaxLength, 0, true, false, false, k70},
    {WireType::NText, 0, 4, B::MaxLength, 0, true, true, false, k70},
    {WireType::Variant, 0, 4, B::MaxLength, 0, false, false, false, k71},
    // PLP always (2.2.5.4.3, XMLTYPE).
    {WireType::Xml, 0, 2, B::XmlInfo, 0, false, true, true, k72},
};

// The table indexed by the type byte, built at compile time.
constexpr std::array<const TypeFacts*, 256> kByCode = [] {
  std::array<const TypeFacts*, 256> byCode{};
  for (const TypeFacts& f : kFacts) byCode[static_cast<uint8_t>(f.type)] = &f;
  return byCode;
}();

}  // namespace

const TypeFacts* findTypeFacts(uint8_t type) { return kByCode[type]; }

const TypeFacts& typeFacts(WireType type) { return *findTypeFacts(static_cast<uint8_t>(type)); }

}  // namespace tds
