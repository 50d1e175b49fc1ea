// Type conversion rules; see conversion.h.

#include "engine/values/conversion.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/values/code_page.h"
#include "engine/values/cp936.h"
#include "engine/values/datetime.h"
#include "engine/values/decimal.h"
#include "engine/values/sql_error.h"
#include "engine/values/text.h"
#include "engine/values/types.h"
#include "engine/values/variant.h"
#include "engine/values/xml.h"
#include "sql/lexer.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::TypeId;
using types::Family;

bool compareNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool parseInteger(std::string_view s, int64_t& out, bool& overflow) {
  s = trimBlanks(s);
  overflow = false;
  if (s.empty()) {
    out = 0;  // '' converts to 0, as in SQL Server
    return true;
  }
  bool negative = false;
  size_t pos = 0;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    pos = 1;
  }
  if (pos == s.size()) return false;
  uint64_t v = 0;
  for (; pos < s.size(); ++pos) {
    if (s[pos] < '0' || s[pos] > '9') return false;
    if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
    v = v * 10 + (s[pos] - '0');
  }
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0)) {
    overflow = true;
  }
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool parseNumber(std::string_view s, double& out, bool allowExponent) {
  s = trimBlanks(s);
  if (s.empty()) {
    out = 0;
    return true;
  }
  std::string buf(s);
  for (char c : buf) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' ||
              (allowExponent && (c == 'e' || c == 'E'));
    if (!ok) return false;
  }
  char* end = nullptr;
  errno = 0;
  out = std::strtod(buf.c_str(), &end);
  return end == buf.c_str() + buf.size() && errno == 0;
}

void checkIntegerRange(int64_t v, TypeId to, std::string_view fromName) {
  auto [lo, hi] = types::integerRange(to);
  if (v < lo || v > hi) fail(8115, {fromName, types::name(to)});
}

std::string formatReal(double d, TypeId from) {
  // Style 0: at most 6 significant digits for float, 7 for real, exponent as e+006.
  char buf[64];
  std::snprintf(buf, sizeof buf, from == TypeId::Real ? "%.7g" : "%.6g", d);
  std::string s = buf;
  size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    char sign = s[e + 1];
    std::string exp = s.substr(e + 2);
    while (exp.size() < 3) exp.insert(exp.begin(), '0');
    s = mantissa + "e" + sign + exp;
  }
  return s;
}

std::string formatDecimal(double d, int scale) {
  if (auto exact = decimal::fromDouble(d, decimal::kMaxPrecision, scale)) return decimal::format(*exact);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.*f", scale, d);
  std::string s = buf;
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("0.", 1) == std::string::npos)) {
    s.erase(0, 1);
  }
  return s;
}

std::string sourceText(const Cell& v) {
  switch (v.kind) {
    case Cell::Kind::Int: return std::to_string(v.i);
    case Cell::Kind::Real: return formatReal(v.d, TypeId::Float);
    default: return v.s;
  }
}

// The integer `bytes` hold as SQL Server reads binary: big-endian, the last bytes the type
// holds taken, a shorter value filled with zeros in front.
int64_t binaryInteger(std::string_view bytes, TypeId to) {
  const size_t width = to == TypeId::BigInt ? 8 : to == TypeId::Int ? 4 : to == TypeId::SmallInt ? 2 : 1;
  if (bytes.size() > width) bytes.remove_prefix(bytes.size() - width);
  uint64_t u = 0;
  for (char c : bytes) u = u << 8 | static_cast<uint8_t>(c);
  switch (to) {
    case TypeId::BigInt: return static_cast<int64_t>(u);
    case TypeId::Int: return static_cast<int32_t>(static_cast<uint32_t>(u));
    case TypeId::SmallInt: return static_cast<int16_t>(static_cast<uint16_t>(u));
    default: return static_cast<int64_t>(u);
  }
}

Cell toInteger(const Cell& v, const DataType& from, TypeId to) {
  int64_t r = 0;
  if (types::family(from.id) == Family::Binary && v.kind != Cell::Kind::Int && v.kind != Cell::Kind::Real)
    return Cell::integer(to == TypeId::Bit ? v.s.find_first_not_of('\0') != std::string::npos : binaryInteger(v.s, to));
  switch (v.kind) {
    case Cell::Kind::Int: r = v.i; break;
    case Cell::Kind::Real: {
      double t = std::trunc(v.d);
      if (!(t > -9.3e18 && t < 9.3e18)) fail(8115, {types::name(from.id), types::name(to)});
      r = static_cast<int64_t>(t);
      break;
    }
    default: {
      std::string_view s = trimBlanks(v.s);
      if (types::family(from.id) == Family::Decimal) {
        // Money rounds to the integer, decimal and numeric are cut toward zero.
        bool money = from.id == TypeId::Money || from.id == TypeId::SmallMoney;
        decimal::Decimal d;
        if (decimal::parseExact(s, d) != decimal::Status::Ok) fail(8114, {types::name(from.id), types::name(to)});
        auto whole = decimal::rescale(d, decimal::kMaxPrecision, 0, !money);
        auto n = whole ? decimal::toInteger(*whole) : std::nullopt;
        if (!n) fail(8115, {types::name(from.id), types::name(to)});
        r = *n;
        break;
      }
      if (to == TypeId::Bit) {
        if (compareNoCase(s, "true")) return Cell::integer(1);
        if (compareNoCase(s, "false")) return Cell::integer(0);
      }
      bool overflow = false;
      if (types::family(from.id) != Family::String || !parseInteger(v.s, r, overflow)) {
        fail(245, {types::name(from.id), v.s, types::name(to)});
      }
      if (overflow) fail(8115, {"expression", types::name(to)});
    }
  }
  if (to == TypeId::Bit) return Cell::integer(r != 0 ? 1 : 0);
  checkIntegerRange(
      r, to, types::family(from.id) == Family::Integer ? "expression" : types::name(from.id));
  return Cell::integer(r);
}

Cell toReal(const Cell& v, const DataType& from, const DataType& to) {
  double d = 0;
  switch (v.kind) {
    case Cell::Kind::Int: d = static_cast<double>(v.i); break;
    case Cell::Kind::Real: d = v.d; break;
    default:
      if (!parseNumber(v.s, d, true)) fail(8114, {types::name(from.id), types::name(to.id)});
  }
  if (to.id == TypeId::Real) d = static_cast<float>(d);
  return Cell::real(d);
}

// The digits a decimal target holds: money and smallmoney as the 64- and 32-bit values they are.
int precisionOf(const DataType& t) {
  if (t.id == TypeId::Money) return 19;
  if (t.id == TypeId::SmallMoney) return 10;
  return t.precision ? t.precision : 18;
}

bool inMoneyRange(const decimal::Decimal& d, TypeId to) {
  if (to == TypeId::Money) {
    return d.unscaled >= std::numeric_limits<int64_t>::min() &&
           d.unscaled <= std::numeric_limits<int64_t>::max();
  }
  if (to == TypeId::SmallMoney) {
    return d.unscaled >= std::numeric_limits<int32_t>::min() &&
           d.unscaled <= std::numeric_limits<int32_t>::max();
  }
  return true;
}

// A string as money reads it: blanks around, a sign and a currency symbol in either order, commas
// anywhere among the digits ('$1,234.50', '-¥5', '$-5'); nothing but those is 0.
std::string moneyDigits(std::string_view s) {
  s = trimBlanks(s);
  std::string out;
  auto sign = [&] {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      out += s[0];
      s.remove_prefix(1);
    }
  };
  sign();
  if (size_t symbol = tsql::currencySymbolLength(s)) {
    s.remove_prefix(symbol);
    if (out.empty()) sign();
  }
  if (s.empty()) return "0";
  for (char c : s) {
    if (c != ',') out += c;
  }
  return out;
}

Cell toDecimal(const Cell& v, const DataType& from, const DataType& to) {
  int precision = precisionOf(to), scale = types::scaleOf(to);
  std::optional<decimal::Decimal> d;
  switch (v.kind) {
    case Cell::Kind::Int: d = decimal::fromInteger(v.i, precision, scale); break;
    case Cell::Kind::Real: d = decimal::fromDouble(v.d, precision, scale); break;
    case Cell::Kind::Text: {
      Family f = types::family(from.id);
      if (f != Family::String && f != Family::Decimal) {
        fail(8114, {types::name(from.id), types::name(to.id)});
      }
      decimal::Decimal parsed;
      bool money = to.id == TypeId::Money || to.id == TypeId::SmallMoney;
      switch (decimal::parse(money && f == Family::String ? moneyDigits(v.s) : v.s, precision, scale, parsed)) {
        case decimal::Status::Ok: d = parsed; break;
        case decimal::Status::Overflow: break;
        case decimal::Status::Invalid: fail(8114, {types::name(from.id), types::name(to.id)});
      }
      break;
    }
    default: fail(8114, {types::name(from.id), types::name(to.id)});
  }
  if (!d || !inMoneyRange(*d, to.id)) {
    fail(8115, {types::family(from.id) == Family::Integer ? "expression" : types::name(from.id),
                types::name(to.id)});
  }
  return Cell::string(decimal::format(*d));
}

// The days (since 1900-01-01) each date and time type holds: datetime from 1753, smalldatetime
// 1900 to 2079-06-06, date and datetime2 the whole of 0001 to 9999.
bool inRange(TypeId to, int64_t days) {
  constexpr int64_t k0001 = -693595, k1753 = -53690, k2079 = 65535, k9999 = 2958463;
  switch (to) {
    case TypeId::DateTime: return days >= k1753 && days <= k9999;
    case TypeId::SmallDateTime: return days >= 0 && days <= k2079;
    default: return days >= k0001 && days <= k9999;
  }
}

// A stored date or time of type `from` as its parts; datetime's milliseconds back to their
// exact 1/300 s.
std::optional<datetime::Parts> storedParts(const std::string& s, TypeId from) {
  auto p = datetime::parse(s);
  if (p && from == TypeId::DateTime) datetime::roundTo(*p, TypeId::DateTime, 0);
  return p;
}

Cell toDateTime(const Cell& v, const DataType& from, const DataType& to, int style) {
  datetime::Parts p;
  const Family f = types::family(from.id);
  switch (v.kind) {
    case Cell::Kind::Int:
    case Cell::Kind::Real: {
      double days = v.kind == Cell::Kind::Int ? static_cast<double>(v.i) : v.d;
      double whole = std::floor(days);
      if (!(whole >= -693595 && whole <= 2958463)) fail(8115, {"expression", types::name(to.id)});
      int64_t t = std::llround((days - whole) * static_cast<double>(datetime::kTicksPerDay));
      if (t >= datetime::kTicksPerDay) whole += 1, t = 0;
      p = datetime::fromDaysSince1900(static_cast<int64_t>(whole));
      datetime::setTicks(p, t);
      break;
    }
    default: {
      if (f == Family::DateTime) {
        // A date has no time and a time no date to give the other.
        if ((from.id == TypeId::Date && to.id == TypeId::Time) ||
            (from.id == TypeId::Time && to.id == TypeId::Date)) {
          fail(529, {types::name(from.id), types::name(to.id)});
        }
        auto stored = storedParts(v.s, from.id);
        if (!stored) return Cell::string(v.s);
        p = *stored;
        break;
      }
      auto parsed = datetime::parse(v.s, datetime::orderOfStyle(style));
      if (!parsed || !datetime::readableAs(*parsed, to.id)) fail(241);
      p = *parsed;
    }
  }
  datetime::roundTo(p, to.id, to.scale);
  if (to.id != TypeId::Time && !inRange(to.id, datetime::daysSince1900(p))) {
    std::string source = f == Family::String ? "varchar" : types::name(from.id);
    fail(242, {source, types::name(to.id)});
  }
  return Cell::string(datetime::storage(p, to.id));
}

bool isGuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Length of `s` in the unit of the target type: UTF-16 units or bytes of its code page.
size_t lengthIn(std::string_view s, const DataType& to) {
  return types::isUnicode(to.id) ? text::utf16Length(s) : codepage::length(codepage::of(to), s);
}

std::string_view prefixIn(std::string_view s, size_t n, const DataType& to) {
  return types::isUnicode(to.id) ? text::prefixUtf16(s, n) : codepage::prefix(codepage::of(to), s, n);
}

Cell toString(const Cell& v, const DataType& from, const DataType& to, ConvertMode mode,
              int style) {
  Family f = types::family(from.id);
  std::string s = toText(v, from, style);
  // Bytes become text as UTF-16LE for the N types, in the code page for the others.
  if (v.kind == Cell::Kind::Blob) {
    s = types::isUnicode(to.id)
            ? wire::utf::fromUtf16le(reinterpret_cast<const uint8_t*>(v.s.data()), v.s.size())
            : codepage::fromBytes(codepage::of(to), v.s);
  }
  bool limited = to.length > 0;
  size_t n = limited ? static_cast<size_t>(to.length) : 0;
  bool numeric = v.kind == Cell::Kind::Int || v.kind == Cell::Kind::Real;
  if (numeric && f != Family::String && limited && s.size() > n) {
    bool starred =
        !types::isUnicode(to.id) && (from.id == TypeId::Int || from.id == TypeId::SmallInt ||
                                     from.id == TypeId::TinyInt || from.id == TypeId::Bit);
    if (!starred) fail(8115, {"expression", types::name(to.id)});
    s = "*";
  }
  if (!types::isUnicode(to.id)) s = codepage::toRepertoire(codepage::of(to), s);
  if (limited && lengthIn(s, to) > n) {
    if (mode == ConvertMode::Assign && lengthIn(text::trimTrailingBlanks(s), to) > n) {
      SqlError e(message(8152, {}, 0));
      e.messages.push_back(message(3621, {}, 0));
      throw e;
    }
    s = std::string(prefixIn(s, n, to));
  }
  if (types::isFixed(to.id) && limited) {
    size_t have = lengthIn(s, to);
    if (have < n) s.append(n - have, ' ');
  }
  return Cell::string(std::move(s));
}

Cell toBinary(const Cell& v, const DataType& from, const DataType& to, ConvertMode mode) {
  std::string b;
  switch (v.kind) {
    case Cell::Kind::Int: {
      uint64_t x = static_cast<uint64_t>(v.i);
      for (int i = 7; i >= 0; --i) b.push_back(static_cast<char>(x >> (8 * i)));
      break;
    }
    case Cell::Kind::Real: b.assign(reinterpret_cast<const char*>(&v.d), sizeof v.d); break;
    case Cell::Kind::Text:
      // Text gives its bytes as the source type holds them: UTF-16LE or its code page.
      if (types::isUnicode(from.id)) {
        std::vector<uint8_t> units;
        wire::utf::appendUtf16le(v.s, units);
        b.assign(units.begin(), units.end());
      } else if (types::family(from.id) == Family::String) {
        b = codepage::toBytes(codepage::of(from), v.s);
      } else {
        b = v.s;
      }
      break;
    default: b = v.s;
  }
  if (to.length > 0 && b.size() > static_cast<size_t>(to.length)) {
    if (mode == ConvertMode::Assign) {
      size_t significant = b.find_last_not_of('\0');
      if (significant == std::string::npos || significant + 1 > static_cast<size_t>(to.length)) {
        SqlError e(message(8152, {}, 0));
        e.messages.push_back(message(3621, {}, 0));
        throw e;
      }
    }
    b.resize(to.length);
  }
  if (types::isFixed(to.id) && to.length > 0 && b.size() < static_cast<size_t>(to.length)) {
    b.resize(to.length, '\0');
  }
  return Cell::blob(std::move(b));
}

// The places money shows at a CONVERT style: four at 2 and 126, else two.
int moneyPlaces(int style) { return style == 2 || style == 126 ? 4 : 2; }

// Money's text at style 1 has a comma every three digits left of the point.
std::string groupedMoney(std::string text) {
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  size_t start = text[0] == '-' ? 1 : 0;
  for (size_t i = end; i > start + 3; i -= 3) text.insert(i - 3, 1, ',');
  return text;
}

// A decimal's text: its own digits; money with two places (style 0 and 1, grouped at 1) or four
// (style 2 and 126).
std::string decimalText(const std::string& digits, const DataType& from, int style) {
  bool money = from.id == TypeId::Money || from.id == TypeId::SmallMoney;
  if (!money) return digits;
  decimal::Decimal d;
  if (decimal::parseExact(digits, d) != decimal::Status::Ok) return digits;
  auto shown = decimal::rescale(d, decimal::kMaxPrecision, moneyPlaces(style));
  if (!shown) return digits;
  return style == 1 ? groupedMoney(decimal::format(*shown)) : decimal::format(*shown);
}

// Into xml: text or bytes checked and normalised; out of it, the text as any string is.
Cell toXml(const Cell& v, const DataType& from, int style) {
  if (from.id == TypeId::Xml) return v;
  if (v.kind == Cell::Kind::Blob) {
    bool unicode = false;
    std::string text = xml::textOfBytes(v.s, unicode);
    return Cell::string(xml::normalise(text, unicode, style));
  }
  return Cell::string(xml::normalise(sourceText(v), types::isUnicode(from.id), style));
}

}  // namespace

Cell convertToVariable(const Cell& value, const DataType& from, const DataType& to) {
  if (from.id == TypeId::SqlVariant && to.id != TypeId::SqlVariant && value.kind != Cell::Kind::Null)
    fail(257, {"sql_variant", types::name(to.id)});
  return convert(value, from, to, ConvertMode::Cast);
}

void checkXmlConversion(const DataType& from, const DataType& to, ConvertMode mode) {
  const bool explicitly = mode == ConvertMode::Cast || mode == ConvertMode::Try;
  if (to.id == TypeId::Xml && from.id != TypeId::Xml) {
    Family f = types::family(from.id);
    if (f == Family::String || f == Family::Binary) return;
    if (explicitly) fail(529, {types::name(from.id), "xml"});
    fail(206, {types::name(from.id), "xml"});
  }
  if (from.id == TypeId::Xml && to.id != TypeId::Xml) {
    Family g = types::family(to.id);
    if (g != Family::String && g != Family::Binary) fail(529, {"xml", types::name(to.id)});
    if (!explicitly) fail(257, {"xml", types::name(to.id)});
  }
}

std::string toText(const Cell& v, const DataType& from, int style) {
  if (from.id == TypeId::SqlVariant && v.kind == Cell::Kind::Text) {
    auto d = variant::decode(v.s);
    return d ? toText(d->value, d->base, style) : v.s;
  }
  Family f = types::family(from.id);
  switch (v.kind) {
    case Cell::Kind::Null: return "";
    case Cell::Kind::Int:
      if (f == Family::Decimal) return decimalText(std::to_string(v.i), from, style);
      if (f == Family::Real) return formatReal(static_cast<double>(v.i), from.id);
      return std::to_string(v.i);
    case Cell::Kind::Real:
      if (f == Family::Decimal) {
        bool money = from.id == TypeId::Money || from.id == TypeId::SmallMoney;
        if (!money) return formatDecimal(v.d, from.scale);
        std::string text = formatDecimal(v.d, moneyPlaces(style));
        return style == 1 ? groupedMoney(text) : text;
      }
      if (f == Family::Integer) return std::to_string(static_cast<int64_t>(v.d));
      return formatReal(v.d, from.id);
    case Cell::Kind::Text:
      if (f == Family::Decimal) return decimalText(v.s, from, style);
      if (f == Family::DateTime) {
        auto p = storedParts(v.s, from.id);
        return p ? datetime::format(*p, from.id, from.scale, style) : v.s;
      }
      return v.s;
    case Cell::Kind::Blob: return v.s;
  }
  return "";
}

Cell convert(const Cell& value, const DataType& from, const DataType& to, ConvertMode mode,
             int style) {
  if (value.kind == Cell::Kind::Null) return value;
  if (mode == ConvertMode::Try) {
    try {
      return convert(value, from, to, ConvertMode::Cast, style);
    } catch (const SqlError&) {
      return Cell::null();
    }
  }
  // To sql_variant: the value keeps its type. From it, only explicitly: the base type's value
  // converts as a value of that type would.
  if (to.id == TypeId::SqlVariant) return variant::from(value, from);
  if (from.id == TypeId::SqlVariant) {
    if (mode == ConvertMode::Implicit || mode == ConvertMode::Assign) fail(257, {"sql_variant", types::name(to.id)});
    auto d = variant::decode(value.s);
    return d ? convert(d->value, d->base, to, mode, style) : Cell::null();
  }
  if (to.id == TypeId::Xml || from.id == TypeId::Xml) {
    checkXmlConversion(from, to, mode);
    if (to.id == TypeId::Xml) return toXml(value, from, style);
  }
  switch (types::family(to.id)) {
    case Family::Variant: return value;
    case Family::Integer: return toInteger(value, from, to.id);
    case Family::Real: return toReal(value, from, to);
    case Family::Decimal: return toDecimal(value, from, to);
    case Family::DateTime: return toDateTime(value, from, to, style);
    case Family::Binary: return toBinary(value, from, to, mode);
    case Family::Guid: {
      std::string s(trimBlanks(sourceText(value)));
      if (!isGuid(s)) fail(8169);
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return Cell::string(s);
    }
    case Family::String: return toString(value, from, to, mode, style);
  }
  return value;
}

}  // namespace engine
