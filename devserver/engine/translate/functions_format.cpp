// FORMAT(value, format [, culture]): a number, date or time written as the .NET format strings
// SQL Server hands FORMAT to would write it, as nvarchar(4000). Numbers take the standard
// formats C, D, E, F, G, N, P, R and X with a precision of up to two digits, and custom ones of
// 0, #, '.', ',' (grouping, and scaling by 1000 before the point), '%', '‰', E+0 and its kin,
// sections split by ';', quoted and escaped literals. Dates take the standard formats d, D, f,
// F, g, G, M, O, R, s, t, T, u, U, Y and custom ones of d, M, y, h, H, m, s, f, F, t, g, z, ':'
// and '/'; a time takes TimeSpan's formats c, g, G and its custom ones, whose literals must be
// quoted or escaped. The cultures are en-US (the default, us_english's), en-GB, de-DE, zh-CN
// and the invariant one (''); any other is 9818. A format the value does not take, and a NULL,
// give NULL. tsql_format runs the call.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/collation.h"
#include "engine/values/datetime.h"
#include "engine/values/errors.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

// What tsql_format is told the value is; the integer kinds are their width in bytes, which X's
// two's complement needs.
enum ValueKind : int {
  kTinyInt = 1, kSmallInt = 2, kInt = 4, kBigInt = 8, kExact = 16, kFloat = 17, kReal = 18, kDate = 19, kTime = 20
};

// A culture's words and patterns as .NET Framework has them. In the currency and percent
// patterns 'n' stands for the number and '$' for the currency symbol.
struct Culture {
  std::string_view name;
  std::string_view decimalPoint, groupSeparator, dateSeparator;
  std::string_view currency, currencyPositive, currencyNegative;
  std::string_view percentPositive, percentNegative;
  std::string_view shortDate, longDate, shortTime, longTime, monthDay, yearMonth;
  std::array<std::string_view, 12> months, abbreviatedMonths;
  std::array<std::string_view, 7> days, abbreviatedDays;  // Sunday first
  std::string_view am, pm, era;
};

constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
    "December"};
constexpr std::array<std::string_view, 12> kEnglishAbbreviatedMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kEnglishDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                          "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kEnglishAbbreviatedDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

constexpr Culture kCultures[] = {
    {"en-US", ".", ",", "/", "$", "$n", "($n)", "n %", "-n %", "M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm tt",
     "h:mm:ss tt", "MMMM d", "MMMM yyyy", kEnglishMonths, kEnglishAbbreviatedMonths, kEnglishDays,
     kEnglishAbbreviatedDays, "AM", "PM", "A.D."},
    {"en-GB", ".", ",", "/", "£", "$n", "-$n", "n%", "-n%", "dd/MM/yyyy", "dd MMMM yyyy", "HH:mm", "HH:mm:ss",
     "dd MMMM", "MMMM yyyy", kEnglishMonths, kEnglishAbbreviatedMonths, kEnglishDays, kEnglishAbbreviatedDays, "AM",
     "PM", "A.D."},
    {"de-DE", ",", ".", ".", "€", "n $", "-n $", "n %", "-n %", "dd.MM.yyyy", "dddd, d. MMMM yyyy", "HH:mm",
     "HH:mm:ss", "d. MMMM", "MMMM yyyy",
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
     "",
     "",
     "n. Chr."},
    {"zh-CN", ".", ",", "/", "¥", "$n", "$-n", "n%", "-n%", "yyyy/M/d", "yyyy'年'M'月'd'日'", "H:mm", "H:mm:ss",
     "M'月'd'日'", "yyyy'年'M'月'",
     {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
     {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
     {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
     {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
     "上午",
     "下午",
     "公元"},
    {"", ".", ",", "/", "¤", "$n", "($n)", "n %", "-n %", "MM/dd/yyyy", "dddd, dd MMMM yyyy", "HH:mm", "HH:mm:ss",
     "MMMM dd", "yyyy MMMM", kEnglishMonths, kEnglishAbbreviatedMonths, kEnglishDays, kEnglishAbbreviatedDays, "AM",
     "PM", "A.D."},
};

const Culture& invariantCulture() { return kCultures[std::size(kCultures) - 1]; }

const Culture* cultureNamed(std::string_view name) {
  for (const Culture& c : kCultures)
    if (compareCi(c.name, name) == 0) return &c;
  return nullptr;
}

// `pattern` with 'n' replaced by `number` and '$' by the culture's currency symbol.
std::string fillPattern(std::string_view pattern, const std::string& number, const Culture& c) {
  std::string out;
  for (char ch : pattern) {
    if (ch == 'n') out += number;
    else if (ch == '$') out += c.currency;
    else out += ch;
  }
  return out;
}

// A number as decimal digits: its sign, its integer digits without leading zeros ("" for
// zero) and its fraction's digits.
struct Digits {
  bool negative = false;
  std::string whole, fraction;
  int significant = 0;  // a float's: the significant digits it was written with

  bool zero() const {
    return whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  }
};

// "-1234.50" (an integer, or the engine's decimal text) as digits; nullopt when it is neither.
std::optional<Digits> digitsOfText(std::string_view s) {
  Digits d;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    d.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t point = s.find('.');
  std::string_view whole = s.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (whole.find_first_not_of("0123456789") != std::string_view::npos ||
      fraction.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  d.whole = whole;
  d.fraction = fraction;
  return d;
}

// A float with `significant` significant digits, as .NET Framework writes a double (15) or a
// single (7) before it applies a format.
Digits digitsOfFloat(double x, int significant) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, x);
  std::string_view s(buf);
  Digits d;
  d.significant = significant;
  if (s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string mantissa = std::string(s.substr(0, 1)) + std::string(s.substr(2, e - 2));
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  if (mantissa == "0") {
    d.negative = false;
    return d;
  }
  int wholeDigits = exponent + 1;
  if (wholeDigits <= 0) {
    d.fraction = std::string(static_cast<size_t>(-wholeDigits), '0') + mantissa;
  } else if (static_cast<size_t>(wholeDigits) >= mantissa.size()) {
    d.whole = mantissa + std::string(static_cast<size_t>(wholeDigits) - mantissa.size(), '0');
  } else {
    d.whole = mantissa.substr(0, static_cast<size_t>(wholeDigits));
    d.fraction = mantissa.substr(static_cast<size_t>(wholeDigits));
  }
  return d;
}

// Rounds half away from zero to `places` fraction digits, padding with zeros.
void roundTo(Digits& d, size_t places) {
  if (d.fraction.size() <= places) {
    d.fraction.append(places - d.fraction.size(), '0');
    return;
  }
  bool up = d.fraction[places] >= '5';
  d.fraction.resize(places);
  if (!up) return;
  std::string all = d.whole + d.fraction;
  size_t i = all.size();
  while (i > 0 && all[i - 1] == '9') all[--i] = '0';
  if (i == 0) all.insert(all.begin(), '1');
  else ++all[i - 1];
  d.whole = all.substr(0, all.size() - places);
  d.fraction = all.substr(all.size() - places);
}

// Multiplies by 10^n: n > 0 moves fraction digits into the whole part (% and P take 2), n < 0
// moves whole digits into the fraction (a scaling comma takes -3).
void shift(Digits& d, int n) {
  if (n >= 0) {
    size_t k = static_cast<size_t>(n);
    std::string moved = d.fraction.substr(0, std::min(k, d.fraction.size()));
    moved.append(k - moved.size(), '0');
    d.fraction.erase(0, std::min(k, d.fraction.size()));
    d.whole += moved;
    while (!d.whole.empty() && d.whole.front() == '0') d.whole.erase(0, 1);
    return;
  }
  size_t k = static_cast<size_t>(-n);
  std::string whole = std::string(k > d.whole.size() ? k - d.whole.size() : 0, '0') + d.whole;
  d.fraction = whole.substr(whole.size() - k) + d.fraction;
  d.whole = whole.substr(0, whole.size() - k);
  while (!d.whole.empty() && d.whole.front() == '0') d.whole.erase(0, 1);
}

// v in decimal with at least `width` digits.
std::string padded(int64_t v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

std::string grouped(const std::string& whole, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i && (whole.size() - i) % 3 == 0) out += separator;
    out += whole[i];
  }
  return out;
}

// The digits as fixed-point text in the culture, grouped or not.
std::string fixed(const Digits& d, bool group, const Culture& c) {
  std::string whole = d.whole.empty() ? "0" : d.whole;
  std::string out = group ? grouped(whole, c.groupSeparator) : whole;
  if (!d.fraction.empty()) out += std::string(c.decimalPoint) + d.fraction;
  return out;
}

// The mantissa's digits d.ddd and the power of ten of a nonzero number; nullopt for zero.
std::optional<std::pair<Digits, int>> normalised(const Digits& d) {
  std::string all = d.whole + d.fraction;
  size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return std::nullopt;
  Digits m;
  m.whole = all.substr(first, 1);
  m.fraction = all.substr(first + 1);
  return std::pair{m, static_cast<int>(d.whole.size()) - static_cast<int>(first) - 1};
}

// E's form: d.ddd...E+ddd with `places` after the point and at least `exponentDigits` digits of
// exponent (E: 3, G: 2).
std::string scientific(const Digits& d, size_t places, char e, int exponentDigits, bool trim, const Culture& c) {
  auto n = normalised(d);
  Digits m;
  int exponent = 0;
  if (n) std::tie(m, exponent) = *n;
  roundTo(m, places);
  if (m.whole.size() > 1) {  // 9.99 rounded up to 10.0
    m.fraction = m.whole.substr(1) + m.fraction;
    m.fraction.resize(places);
    m.whole.resize(1);
    ++exponent;
  }
  if (m.whole.empty()) m.whole = "0";
  if (trim) {
    while (!m.fraction.empty() && m.fraction.back() == '0') m.fraction.pop_back();
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "%c%c%0*d", e, exponent < 0 ? '-' : '+', exponentDigits, std::abs(exponent));
  return fixed(m, false, c) + tail;
}

// X: the two's complement of the value's own width, for integers only.
std::optional<std::string> hexadecimal(const Digits& d, int width, size_t places) {
  if (width > kBigInt || !d.fraction.empty()) return std::nullopt;
  unsigned long long magnitude = d.whole.empty() ? 0 : std::stoull(d.whole);
  unsigned long long u = d.negative ? 0 - magnitude : magnitude;
  if (width < 8) u &= (1ULL << (8 * width)) - 1;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", u);
  std::string out = buf;
  if (out.size() < places) out.insert(0, places - out.size(), '0');
  return out;
}

// G (and R) of a float: up to `significant` digits, scientific below 1e-5 and from 10^significant.
std::string general(const Digits& d, int significant, const Culture& c) {
  auto n = normalised(d);
  if (!n) return "0";
  int exponent = n->second;
  if (exponent < -5 || exponent >= significant)
    return scientific(d, static_cast<size_t>(significant - 1), 'E', 2, true, c);
  Digits plain = d;
  while (!plain.fraction.empty() && plain.fraction.back() == '0') plain.fraction.pop_back();
  return fixed(plain, false, c);
}

// A standard numeric format: its letter (upper-cased) and its precision (-1: none).
std::optional<std::string> standardNumber(Digits d, int kind, char letter, int precision, const Culture& c) {
  const bool integer = kind <= kBigInt;
  const bool floating = kind == kFloat || kind == kReal;
  auto places = [&](size_t fallback) { return precision < 0 ? fallback : static_cast<size_t>(precision); };
  auto negative = [&] { return d.negative && !d.zero(); };
  auto signedText = [&](std::string body) { return negative() ? "-" + body : body; };
  switch (letter) {
    case 'N':
    case 'F':
      roundTo(d, places(2));
      return signedText(fixed(d, letter == 'N', c));
    case 'D':
      if (!integer) return std::nullopt;
      if (d.whole.size() < places(0)) d.whole.insert(0, places(0) - d.whole.size(), '0');
      return signedText(d.whole.empty() ? "0" : d.whole);
    case 'X': return hexadecimal(d, kind, places(0));
    case 'C':
      roundTo(d, places(2));
      return fillPattern(negative() ? c.currencyNegative : c.currencyPositive, fixed(d, true, c), c);
    case 'P':
      shift(d, 2);
      roundTo(d, places(2));
      return fillPattern(negative() ? c.percentNegative : c.percentPositive, fixed(d, true, c), c);
    case 'E': return signedText(scientific(d, places(6), 'E', 3, false, c));
    case 'R':
      if (!floating) return std::nullopt;
      return signedText(general(d, d.significant, c));
    case 'G':
      if (!floating) {
        if (precision > 0) return signedText(general(d, precision, c));
        return signedText(fixed(d, false, c));
      }
      return signedText(general(d, precision > 0 ? precision : kind == kReal ? 7 : 15, c));
  }
  return std::nullopt;
}

// The sections of a custom format, split at ';' outside quotes and escapes.
std::vector<std::string> sections(std::string_view format) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && i + 1 < format.size()) {
      out.back() += c;
      c = format[++i];
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

constexpr std::string_view kPerMille = "\u2030";  // multiplies by 1000, as % by 100

// One piece of a custom numeric format: a digit placeholder, the point, or literal text.
struct Piece {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;
};

bool isPlaceholder(const Piece& p) { return p.kind == Piece::Zero || p.kind == Piece::Hash; }

// One section of a custom numeric format applied to a number without its sign.
std::string customNumber(Digits d, const std::string& format, const Culture& c) {
  std::vector<Piece> pieces;
  bool group = false, seenPoint = false, seenPlaceholder = false;
  int percent = 0, perMille = 0, commas = 0, scaling = 0;
  // E+0, E-0, E0 (or e): scientific, at `exponentPiece`, the exponent signed always (+) or
  // only when negative, with at least exponentDigits digits.
  size_t exponentPiece = std::string::npos, exponentDigits = 0;
  bool exponentPlus = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    if (ch == '\'' || ch == '"') {
      size_t end = format.find(ch, i + 1);
      if (end == std::string::npos) end = format.size();
      pieces.push_back({Piece::Literal, format.substr(i + 1, end - i - 1)});
      i = end;
      continue;
    }
    if (ch == '\\' && i + 1 < format.size()) {
      pieces.push_back({Piece::Literal, std::string(1, format[++i])});
      continue;
    }
    if (ch == ',') {
      if (!seenPoint && seenPlaceholder) ++commas;
      continue;
    }
    // Commas between placeholders group; commas just before the point or the last placeholder
    // scale by 1000 each.
    if ((ch == 'E' || ch == 'e') && exponentPiece == std::string::npos) {
      size_t j = i + 1;
      bool signWritten = j < format.size() && (format[j] == '+' || format[j] == '-');
      if (signWritten) ++j;
      size_t zeros = 0;
      while (j + zeros < format.size() && format[j + zeros] == '0') ++zeros;
      if (zeros > 0) {
        exponentPlus = signWritten && format[i + 1] == '+';
        exponentDigits = zeros;
        exponentPiece = pieces.size();
        pieces.push_back({Piece::Literal, std::string(1, ch)});
        i = j + zeros - 1;
        continue;
      }
    }
    if (ch == '0' || ch == '#') {
      if (commas && !seenPoint) group = true;
      commas = 0;
      seenPlaceholder = true;
      pieces.push_back({ch == '0' ? Piece::Zero : Piece::Hash, ""});
    } else if (ch == '.' && !seenPoint) {
      scaling += commas;
      commas = 0;
      seenPoint = true;
      pieces.push_back({Piece::Point, ""});
    } else if (format.compare(i, kPerMille.size(), kPerMille) == 0) {
      ++perMille;
      pieces.push_back({Piece::Literal, std::string(kPerMille)});
      i += kPerMille.size() - 1;
    } else {
      if (ch == '%') ++percent;
      pieces.push_back({Piece::Literal, std::string(1, ch)});
    }
  }
  if (!seenPoint) scaling += commas;
  shift(d, 2 * percent + 3 * perMille - 3 * scaling);

  size_t point = pieces.size();
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].kind == Piece::Point) point = i;
  if (exponentPiece != std::string::npos) {
    // The mantissa takes as many integer digits as there are placeholders before the point.
    size_t wholeHolders = 0, fractionHolders = 0;
    for (size_t i = 0; i < pieces.size(); ++i) (i < point ? wholeHolders : fractionHolders) += isPlaceholder(pieces[i]);
    wholeHolders = std::max<size_t>(wholeHolders, 1);
    int exponent = 0;
    if (auto n = normalised(d)) exponent = n->second - static_cast<int>(wholeHolders - 1);
    shift(d, -exponent);
    Digits rounded = d;
    roundTo(rounded, fractionHolders);
    if (rounded.whole.size() > wholeHolders) {  // 9.96 as 0.0E+0 is 1.0E+1
      shift(d, -1);
      ++exponent;
    }
    std::string& text = pieces[exponentPiece].text;
    text += exponent < 0 ? "-" : exponentPlus ? "+" : "";
    text += padded(std::abs(exponent), exponentDigits);
  }
  size_t fractionPlaces = 0, lastZero = 0, minWhole = 0;
  bool zeroSeen = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!isPlaceholder(pieces[i])) continue;
    if (point < pieces.size() && i > point) {
      ++fractionPlaces;
      if (pieces[i].kind == Piece::Zero) lastZero = fractionPlaces;
    } else {
      zeroSeen = zeroSeen || pieces[i].kind == Piece::Zero;
      if (zeroSeen) ++minWhole;
    }
  }
  roundTo(d, fractionPlaces);
  std::string whole = d.whole;
  if (whole.size() < minWhole) whole.insert(0, minWhole - whole.size(), '0');
  std::string fraction = d.fraction;
  while (fraction.size() > lastZero && fraction.back() == '0') fraction.pop_back();

  // The whole part: side by side (#,##0) the placeholders take the digits where the first
  // stands; with literals between them (###-##-####) the digits fill them right to left, the
  // leftmost taking all that remain.
  std::vector<size_t> holders;
  for (size_t i = 0; i < point; ++i)
    if (isPlaceholder(pieces[i])) holders.push_back(i);
  std::string left;
  if (group || holders.empty() || holders.back() - holders.front() + 1 == holders.size()) {
    if (group) whole = grouped(whole, c.groupSeparator);
    for (size_t i = 0; i < point; ++i) {
      if (pieces[i].kind == Piece::Literal) left += pieces[i].text;
      else if (!holders.empty() && i == holders.front()) left += whole;
    }
  } else {
    size_t remaining = whole.size();
    for (size_t i = point; i-- > 0;) {
      if (pieces[i].kind == Piece::Literal) {
        left.insert(0, pieces[i].text);
      } else if (i == holders.front()) {
        left.insert(0, whole.substr(0, remaining));
        remaining = 0;
      } else if (remaining > 0) {
        left.insert(0, 1, whole[--remaining]);
      }
    }
  }
  std::string right;
  size_t placed = 0;
  for (size_t i = point + 1; i < pieces.size(); ++i) {
    if (pieces[i].kind == Piece::Literal) right += pieces[i].text;
    else if (placed < fraction.size()) right += fraction[placed++];
  }
  return left + (fraction.empty() ? "" : std::string(c.decimalPoint)) + right;
}

// A letter and up to two digits is a standard format; anything else is custom.
bool isStandard(std::string_view format) {
  return !format.empty() && format.size() <= 3 && std::isalpha(static_cast<unsigned char>(format[0])) &&
         format.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::string> formatNumber(const Digits& value, int kind, std::string_view format, const Culture& c) {
  if (isStandard(format)) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    int precision = format.size() > 1 ? std::atoi(std::string(format.substr(1)).c_str()) : -1;
    auto out = standardNumber(value, kind, letter, precision, c);
    if (out && (format[0] == 'x' || format[0] == 'e')) {
      for (char& ch : *out) {
        if (format[0] == 'e' ? ch == 'E' : (ch >= 'A' && ch <= 'F')) ch = static_cast<char>(ch - 'A' + 'a');
      }
    }
    return out;
  }
  std::vector<std::string> parts = sections(format);
  Digits d = value;
  const std::string* chosen = &parts[0];
  bool sign = d.negative;
  if (d.zero() && parts.size() > 2) {
    chosen = &parts[2];
    sign = false;
  } else if (d.negative && parts.size() > 1 && !parts[1].empty()) {
    chosen = &parts[1];
    sign = false;
  }
  d.negative = false;
  std::string body = customNumber(d, *chosen, c);
  return sign && body.find_first_of("123456789") != std::string::npos ? "-" + body : body;
}

// A date and time as its fields, with its day of the week (0 Sunday).
struct When {
  datetime::Parts parts;
  int weekday = 0;
  bool hasOffset = false;
};

// The first `digits` digits of the fraction of a second (100-ns ticks).
std::string fractionDigits(int64_t ticks, size_t digits) { return padded(ticks, 7).substr(0, digits); }

// The length of the run of `ch` at `i`.
size_t runAt(std::string_view f, size_t i) {
  size_t run = 1;
  while (i + run < f.size() && f[i + run] == f[i]) ++run;
  return run;
}

// A quoted or escaped literal at `i`: appends it and moves past it; false when `f[i]` starts
// none, or the quote is not closed (nullopt then).
std::optional<bool> literalAt(std::string_view f, size_t& i, std::string& out) {
  char ch = f[i];
  if (ch == '\'' || ch == '"') {
    size_t end = f.find(ch, i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    out += f.substr(i + 1, end - i - 1);
    i = end + 1;
    return true;
  }
  if (ch == '\\') {
    if (i + 1 >= f.size()) return std::nullopt;
    out += f[i + 1];
    i += 2;
    return true;
  }
  return false;
}

// The digits of a run of f (or F, `trim`med of its trailing zeros) in a second's fraction;
// nullopt past the seven a value has.
std::optional<std::string> fractionRun(int64_t ticks, size_t run, bool trim) {
  if (run > 7) return std::nullopt;
  std::string digits = fractionDigits(ticks, run);
  if (trim) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
  }
  return digits;
}

// Walks a date or time format: quoted and escaped literals go to `out` as written, and each run
// of one character to `field(ch, run, out)`, which appends its text and says how many of the
// characters it took; 0 (or an unclosed quote) is a format the value does not take.
template <typename Field>
std::optional<std::string> walkFormat(std::string_view f, Field field) {
  std::string out;
  for (size_t i = 0; i < f.size();) {
    auto literal = literalAt(f, i, out);
    if (!literal) return std::nullopt;
    if (*literal) continue;
    size_t took = field(f[i], runAt(f, i), out);
    if (took == 0) return std::nullopt;
    i += took;
  }
  return out;
}

std::optional<std::string> customDate(const When& w, std::string_view f, const Culture& c) {
  const datetime::Parts& p = w.parts;
  return walkFormat(f, [&](char ch, size_t run, std::string& out) -> size_t {
    switch (ch) {
      case 'd':
        out += run == 1   ? std::to_string(p.day)
               : run == 2 ? padded(p.day, 2)
               : run == 3 ? std::string(c.abbreviatedDays[w.weekday])
                          : std::string(c.days[w.weekday]);
        return run;
      case 'M':
        out += run == 1   ? std::to_string(p.month)
               : run == 2 ? padded(p.month, 2)
               : run == 3 ? std::string(c.abbreviatedMonths[p.month - 1])
                          : std::string(c.months[p.month - 1]);
        return run;
      case 'y': out += run == 1 ? std::to_string(p.year % 100) : padded(run == 2 ? p.year % 100 : p.year, run); return run;
      case 'h': out += padded(p.hour % 12 == 0 ? 12 : p.hour % 12, run > 1 ? 2 : 1); return run;
      case 'H': out += padded(p.hour, run > 1 ? 2 : 1); return run;
      case 'm': out += padded(p.minute, run > 1 ? 2 : 1); return run;
      case 's': out += padded(p.second, run > 1 ? 2 : 1); return run;
      case 'f':
      case 'F': {
        auto digits = fractionRun(p.fraction, run, ch == 'F');
        if (!digits) return 0;
        if (digits->empty() && !out.empty() && out.back() == '.') out.pop_back();
        out += *digits;
        return run;
      }
      case 't': {
        std::string_view mark = p.hour < 12 ? c.am : c.pm;
        // t is the designator's first character: the bytes of its first UTF-8 sequence.
        const auto lead = mark.empty() ? 0u : static_cast<unsigned char>(mark[0]);
        size_t first = mark.empty() ? 0 : lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out += run == 1 ? mark.substr(0, first) : mark;
        return run;
      }
      case 'g': out += c.era; return run;
      case 'z': {
        int offset = w.hasOffset ? p.offset : 0;
        out += offset < 0 ? '-' : '+';
        out += padded(std::abs(offset) / 60, run > 1 ? 2 : 1);
        if (run > 2) out += ":" + padded(std::abs(offset) % 60, 2);
        return run;
      }
      case ':': out += ':'; return 1;
      case '/': out += c.dateSeparator; return 1;
      case '%': return 1;
      default: out.append(run, ch); return run;
    }
  });
}

std::optional<std::string> formatDate(const When& w, std::string_view format, const Culture& c) {
  if (format.size() != 1) return customDate(w, format, c);
  auto both = [&](std::string_view date, std::string_view time) {
    return customDate(w, std::string(date) + " " + std::string(time), c);
  };
  switch (format[0]) {
    case 'd': return customDate(w, c.shortDate, c);
    case 'D': return customDate(w, c.longDate, c);
    case 't': return customDate(w, c.shortTime, c);
    case 'T': return customDate(w, c.longTime, c);
    case 'f': return both(c.longDate, c.shortTime);
    case 'F':
    case 'U': return both(c.longDate, c.longTime);
    case 'g': return both(c.shortDate, c.shortTime);
    case 'G': return both(c.shortDate, c.longTime);
    case 'm':
    case 'M': return customDate(w, c.monthDay, c);
    case 'y':
    case 'Y': return customDate(w, c.yearMonth, c);
    case 's': return customDate(w, "yyyy'-'MM'-'dd'T'HH':'mm':'ss", c);
    case 'u': return customDate(w, "yyyy'-'MM'-'dd HH':'mm':'ss'Z'", c);
    case 'o':
    case 'O':
      return customDate(w, w.hasOffset ? "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffzzz" : "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff", c);
    case 'r':
    case 'R': return customDate(w, "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'", invariantCulture());
  }
  return std::nullopt;
}

// A time as a TimeSpan: the standard c (t, T), g and G, or a custom format of d, h, m, s, f and
// F runs in which every other character must be quoted or escaped.
std::optional<std::string> formatTime(const datetime::Parts& p, std::string_view format, const Culture& c) {
  const std::string hms = padded(p.hour, 2) + ":" + padded(p.minute, 2) + ":" + padded(p.second, 2);
  if (format == "c" || format == "t" || format == "T")
    return p.fraction ? hms + "." + fractionDigits(p.fraction, 7) : hms;
  if (format == "g") {
    std::string digits = fractionDigits(p.fraction, 7);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    std::string out = std::to_string(p.hour) + hms.substr(2);
    return digits.empty() ? out : out + std::string(c.decimalPoint) + digits;
  }
  if (format == "G") return "0:" + hms + std::string(c.decimalPoint) + fractionDigits(p.fraction, 7);
  if (format.size() == 1) return std::nullopt;
  return walkFormat(format, [&](char ch, size_t run, std::string& out) -> size_t {
    switch (ch) {
      case 'd':
        if (run > 8) return 0;
        out += padded(0, run);
        return run;
      case 'h':
      case 'm':
      case 's':
        if (run > 2) return 0;
        out += padded(ch == 'h' ? p.hour : ch == 'm' ? p.minute : p.second, run);
        return run;
      case 'f':
      case 'F': {
        auto digits = fractionRun(p.fraction, run, ch == 'F');
        if (!digits) return 0;
        out += *digits;
        return run;
      }
      case '%': return 1;
      default: return 0;
    }
  });
}

std::string_view textOf(sqlite3_value* v) {
  return {reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v))};
}

// The value as digits; a float with 15 significant digits (a real 7), or for R (`roundTrip`)
// with 17 (9) when those do not read back as the same value.
std::optional<Digits> numberOf(sqlite3_value* v, int kind, bool roundTrip) {
  if (kind == kFloat || kind == kReal) {
    double x = sqlite3_value_double(v);
    if (!std::isfinite(x)) return std::nullopt;
    int significant = kind == kReal ? 7 : 15;
    if (roundTrip) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", significant - 1, x);
      double back = std::strtod(buf, nullptr);
      if (kind == kReal ? static_cast<float>(back) != static_cast<float>(x) : back != x) significant += 2;
    }
    return digitsOfFloat(x, significant);
  }
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return digitsOfText(std::to_string(sqlite3_value_int64(v)));
  return digitsOfText(textOf(v));
}

// tsql_format(value, kind, format, culture): NULL for a NULL argument or a format the value
// does not take; 9818 for a culture it does not know.
void formatFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i : {0, 2, 3})
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view cultureName = textOf(argv[3]);
  const Culture* culture = cultureNamed(cultureName);
  if (!culture) return raiseFromFunction(ctx, SqlError(message(9818, {std::string(cultureName)}, 0)));
  const int kind = sqlite3_value_int(argv[1]);
  std::string_view format = textOf(argv[2]);
  if (format.empty()) format = kind == kTime ? "c" : "G";  // as .NET takes an empty format
  std::optional<std::string> out;
  if (kind == kDate || kind == kTime) {
    auto parts = datetime::parse(textOf(argv[0]), datetime::Order::YearMonthDay);
    if (parts && kind == kTime) {
      out = formatTime(*parts, format, *culture);
    } else if (parts) {
      int64_t days = datetime::daysSince1900(*parts);
      When w{*parts, static_cast<int>(((days + 1) % 7 + 7) % 7), parts->hasOffset};
      out = formatDate(w, format, *culture);
    }
  } else if (auto d = numberOf(argv[0], kind, format == "R" || format == "r")) {
    out = formatNumber(*d, kind, format, *culture);
  }
  if (!out) return sqlite3_result_null(ctx);
  sqlite3_result_text64(ctx, out->data(), out->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int kindOf(const tsql::DataType& t) {
  switch (t.id) {
    case TypeId::TinyInt: return kTinyInt;
    case TypeId::SmallInt: return kSmallInt;
    case TypeId::Int: return kInt;
    case TypeId::BigInt: return kBigInt;
    case TypeId::Real: return kReal;
    case TypeId::Time: return kTime;
    default: break;
  }
  switch (types::family(t.id)) {
    case Family::Decimal: return kExact;
    case Family::Real: return kFloat;
    case Family::DateTime: return kDate;
    default: return 0;
  }
}

// A value of no number or date type is 8116, as SQL Server refuses it; without a culture the
// session's language's (us_english: en-US) is used.
Typed format(const FunctionCall& call) {
  Typed value = call.arg(0);
  const int kind = kindOf(value.type);
  if (!kind && !value.nullLiteral) fail(8116, {types::name(value.type.id), "1", "format"});
  std::string culture = call.argCount() > 2 ? call.stringArg(2).sql : call.tr.bind(Cell::string("en-US"));
  return typed(types::make(TypeId::NVarChar, 4000), "tsql_format(" + value.sql + ", " + std::to_string(kind) + ", " +
                                                        call.stringArg(1).sql + ", " + culture + ")");
}

constexpr FunctionDef kFunctions[] = {
    {"format", 2, 3, format},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_format", 4, formatFn},
};

}  // namespace

FunctionFamily formatFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
