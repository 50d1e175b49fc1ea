// Date and time parsing and formatting; see datetime.h.

#include "engine/values/datetime.h"

#include <sqlite3.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <utility>

#include "common/calendar.h"

namespace engine::datetime {
namespace {

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Reads 1-2 digits.
bool number(std::string_view s, size_t& pos, int& out) {
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < 2 && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    out = out * 10 + (s[pos++] - '0');
  }
  return pos > start;
}

void blanks(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// '+hh:mm', '-hh:mm' or 'Z' at `pos`; true with nothing there.
bool parseOffset(std::string_view s, size_t& pos, Parts& p) {
  if (pos >= s.size()) return true;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
    p.hasOffset = true;
    return true;
  }
  if (s[pos] != '+' && s[pos] != '-') return false;
  const int sign = s[pos++] == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  if (!number(s, pos, hours) || pos >= s.size() || s[pos++] != ':' || !number(s, pos, minutes)) return false;
  if (minutes > 59 || hours * 60 + minutes > 14 * 60) return false;
  p.offset = sign * (hours * 60 + minutes);
  p.hasOffset = true;
  return true;
}

bool parseTime(std::string_view s, Parts& p) {
  size_t pos = 0;
  if (!number(s, pos, p.hour) || pos >= s.size() || s[pos++] != ':') return false;
  if (!number(s, pos, p.minute)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!number(s, pos, p.second)) return false;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ':')) {
      // After '.' a fraction of a second; after ':' a count of milliseconds (':5' is 5 ms).
      const bool fraction = s[pos++] == '.';
      int64_t units = 0;
      int n = 0;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        if (n < 7) units = units * 10 + (s[pos] - '0');
        ++n;
        ++pos;
      }
      if (n == 0 || (!fraction && n > 3)) return false;
      if (fraction) {
        for (int k = n; k < 7; ++k) units *= 10;
        p.fraction = units;
        p.fractionDigits = n;
      } else {
        p.fraction = units * 10000;
        p.fractionDigits = 3;
      }
    }
  }
  blanks(s, pos);
  if (pos + 2 <= s.size()) {
    std::string_view ampm = s.substr(pos, 2);
    bool pm = (ampm[0] == 'P' || ampm[0] == 'p') && (ampm[1] == 'M' || ampm[1] == 'm');
    bool am = (ampm[0] == 'A' || ampm[0] == 'a') && (ampm[1] == 'M' || ampm[1] == 'm');
    if (pm || am) {
      if (p.hour > 12) return false;
      if (pm && p.hour < 12) p.hour += 12;
      if (am && p.hour == 12) p.hour = 0;
      pos += 2;
      blanks(s, pos);
    }
  }
  if (!parseOffset(s, pos, p)) return false;
  return pos == s.size() && p.hour < 24 && p.minute < 60 && p.second < 60;
}

// "Sep", "september" (any case): 1-12, after `pos`; 0 when no month name starts there.
int monthName(std::string_view s, size_t& pos) {
  static const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                                "july",    "august",   "september", "october", "november", "december"};
  size_t end = pos;
  while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
  std::string word;
  for (size_t i = pos; i < end; ++i) word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view full = names[m];
    if (word == full || word == full.substr(0, 3)) {
      pos = end;
      return m + 1;
    }
  }
  return 0;
}

// A year of 4 digits, or of 2 with SQL Server's default cutoff (00-49 is 20xx, 50-99 19xx).
bool year(std::string_view s, size_t& pos, int& out) {
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < 4 && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    out = out * 10 + (s[pos++] - '0');
  }
  if (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
  if (pos - start == 2) out += out < 50 ? 2000 : 1900;
  return pos - start == 2 || pos - start == 4;
}

// The date forms with the month first or named, as us_english reads them: 'Sep 11 2001',
// 'September 11, 2001', '11 Sep 2001', '2001 Sep 11', '09/11/2001', '9-11-01', '09.11.2001'.
// `pos` ends after the date.
bool monthFirst(std::string_view s, Parts& p, size_t& pos, Order order) {
  pos = 0;
  if ((p.month = monthName(s, pos))) {  // mon dd[,] yyyy
    blanks(s, pos);
    if (!number(s, pos, p.day)) return false;
    if (pos < s.size() && s[pos] == ',') ++pos;
    blanks(s, pos);
    return year(s, pos, p.year);
  }
  if (digits(s, 0, 4, p.year) && s.size() > 4 && s[4] == ' ') {  // yyyy mon dd
    pos = 4;
    blanks(s, pos);
    if (!(p.month = monthName(s, pos))) return false;
    blanks(s, pos);
    return number(s, pos, p.day);
  }
  int first = 0;
  if (!number(s, pos, first)) return false;
  if (pos < s.size() && (s[pos] == '/' || s[pos] == '-' || s[pos] == '.')) {  // mm/dd/[yy]yy and its orders
    char sep = s[pos++];
    const char* fields = nameOf(order);
    auto field = [&](char role) -> int& { return role == 'y' ? p.year : role == 'm' ? p.month : p.day; };
    field(fields[0]) = fields[0] == 'y' ? first + (first < 50 ? 2000 : 1900) : first;
    for (int i = 1; i < 3; ++i) {
      if (i == 2 && (pos >= s.size() || s[pos++] != sep)) return false;
      if (!(fields[i] == 'y' ? year(s, pos, field('y')) : number(s, pos, field(fields[i])))) return false;
    }
    return true;
  }
  blanks(s, pos);
  if (!(p.month = monthName(s, pos))) return false;  // dd mon[,] yyyy
  p.day = first;
  if (pos < s.size() && s[pos] == ',') ++pos;
  blanks(s, pos);
  return year(s, pos, p.year);
}

// The running request's session's setting; that session keeps it.
thread_local const Order* currentOrder = nullptr;

constexpr const char* kOrderNames[] = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};

}  // namespace

std::optional<Order> orderNamed(std::string_view name) {
  for (size_t i = 0; i < std::size(kOrderNames); ++i) {
    std::string_view known = kOrderNames[i];
    if (name.size() == 3 && std::equal(name.begin(), name.end(), known.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return static_cast<Order>(i);
  }
  return std::nullopt;
}

const char* nameOf(Order order) { return kOrderNames[static_cast<size_t>(order)]; }

const Order* readOrderFrom(const Order* order) { return std::exchange(currentOrder, order); }
Order readOrder() { return currentOrder ? *currentOrder : Order::MonthDayYear; }

Parts now(bool utc) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  time_t seconds = tv.tv_sec;
  if (utc) gmtime_r(&seconds, &local);
  else localtime_r(&seconds, &local);
  Parts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = local.tm_sec;
  p.fraction = tv.tv_usec * 10;
  p.offset = static_cast<int>(local.tm_gmtoff / 60);
  return p;
}

Order orderOfStyle(int style) {
  if (style == 0) return readOrder();
  switch (style % 100) {
    case 3: case 4: case 5: case 6: case 13: case 30: case 31: return Order::DayMonthYear;
    case 2: case 11: case 12: return Order::YearMonthDay;
    default: return Order::MonthDayYear;
  }
}

std::optional<Parts> parse(std::string_view s, Order order) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  Parts p;
  size_t colon = s.find(':');
  size_t blank = s.find_first_of(" T");
  if (colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank)) {
    return parseTime(s, p) ? std::optional<Parts>(p) : std::nullopt;
  }
  size_t rest;
  if (digits(s, 0, 8, p.year) && (s.size() == 8 || s[8] == ' ' || s[8] == 'T')) {
    int all = p.year;
    p.year = all / 10000;
    p.month = all / 100 % 100;
    p.day = all % 100;
    rest = 8;
  } else if (digits(s, 0, 6, p.year) && (s.size() == 6 || s[6] == ' ' || s[6] == 'T')) {  // yymmdd
    int all = p.year;
    p.year = all / 10000 + (all / 10000 < 50 ? 2000 : 1900);
    p.month = all / 100 % 100;
    p.day = all % 100;
    rest = 6;
  } else if (digits(s, 0, 4, p.year) && s.size() >= 5 && (s[4] == '-' || s[4] == '/' || s[4] == '.')) {
    char sep = s[4];
    size_t pos = 5;
    if (!number(s, pos, p.month) || pos >= s.size() || s[pos++] != sep) return std::nullopt;
    if (!number(s, pos, p.day)) return std::nullopt;
    rest = pos;
  } else if (!monthFirst(s, p, rest, order)) {
    return std::nullopt;
  }
  if (p.year < 1 || p.month < 1 || p.day < 1 ||
      !wire::calendar::valid({p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)})) {
    return std::nullopt;
  }
  if (rest < s.size()) {
    if (s[rest] != ' ' && s[rest] != 'T') return std::nullopt;
    std::string_view t = s.substr(rest + 1);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (!parseTime(t, p)) return std::nullopt;
  }
  return p;
}


bool readableAs(const Parts& p, TypeId to) {
  if (to == TypeId::DateTime || to == TypeId::SmallDateTime) {
    return p.fractionDigits <= 3 && (!p.hasOffset || p.offset == 0);
  }
  return p.fractionDigits <= 7;
}

int64_t ticks(const Parts& p) {
  return (p.hour * 3600 + p.minute * 60 + p.second) * kTicksPerSecond + p.fraction;
}

void setTicks(Parts& p, int64_t t) {
  int64_t seconds = t / kTicksPerSecond;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  p.fraction = t % kTicksPerSecond;
}

namespace {

int64_t pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// `t` ticks on p's day, which may run past midnight either way: the day moves with it.
void setDayTicks(Parts& p, int64_t t) {
  int64_t days = daysSince1900(p);
  while (t < 0) t += kTicksPerDay, --days;
  while (t >= kTicksPerDay) t -= kTicksPerDay, ++days;
  Parts moved = fromDaysSince1900(days);
  p.year = moved.year;
  p.month = moved.month;
  p.day = moved.day;
  setTicks(p, t);
}

}  // namespace

void roundTo(Parts& p, TypeId to, int scale) {
  int64_t t = ticks(p);
  switch (to) {
    case TypeId::DateTime: {
      // 1/300 s, half away from zero; the tick's exact 100-ns value.
      int64_t t300 = (t * 300 + kTicksPerSecond / 2) / kTicksPerSecond;
      t = (t300 * kTicksPerSecond + 150) / 300;
      break;
    }
    case TypeId::SmallDateTime: {
      // To the minute from the value as datetime holds it: 29.998 seconds rounds down, 29.999
      // (30.000 as datetime) up.
      const int64_t minute = 60 * kTicksPerSecond;
      int64_t t300 = (t * 300 + kTicksPerSecond / 2) / kTicksPerSecond;
      t = (t300 / 300 * kTicksPerSecond + minute / 2) / minute * minute;
      break;
    }
    case TypeId::Date: t = 0; break;
    default: {
      const int64_t unit = pow10(7 - std::clamp(scale, 0, 7));
      t = (t + unit / 2) / unit * unit;
    }
  }
  setDayTicks(p, t);
  if (to == TypeId::Time) p.year = 1900, p.month = 1, p.day = 1;
  if (to != TypeId::DateTimeOffset) p.offset = 0;
  p.hasOffset = false;
  p.fractionDigits = 0;
}

std::string storage(const Parts& p, TypeId type) {
  char buf[48];
  if (type == TypeId::DateTime || type == TypeId::SmallDateTime || type == TypeId::Date) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, static_cast<int>((p.fraction + 5000) / 10000));
    return buf;
  }
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%07lld", p.year, p.month,
                        p.day, p.hour, p.minute, p.second, static_cast<long long>(p.fraction));
  if (type == TypeId::DateTimeOffset) {
    int a = p.offset < 0 ? -p.offset : p.offset;
    std::snprintf(buf + n, sizeof buf - n, " %c%02d:%02d", p.offset < 0 ? '-' : '+', a / 60, a % 60);
  }
  return buf;
}

namespace {

// The UTC instant of a datetimeoffset's stored text "YYYY-MM-DD HH:MM:SS.fffffff +hh:mm", in
// 100-ns ticks from 1900-01-01; nullopt for text in another form.
std::optional<int64_t> instantOf(std::string_view s) {
  constexpr std::string_view kShape = "0000-00-00 00:00:00.0000000 +00:00";
  if (s.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] != '0' && kShape[i] != '+' && s[i] != kShape[i]) return std::nullopt;
  }
  int year, month, day, hour, minute, second, fraction, offsetHours, offsetMinutes;
  if (!digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) || !digits(s, 11, 2, hour) ||
      !digits(s, 14, 2, minute) || !digits(s, 17, 2, second) || !digits(s, 20, 7, fraction) ||
      !digits(s, 29, 2, offsetHours) || !digits(s, 32, 2, offsetMinutes) || (s[28] != '+' && s[28] != '-') ||
      month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  const int64_t offset = (s[28] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
  const int64_t days = wire::calendar::daysSince1900({year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset * 60;
  return seconds * kTicksPerSecond + fraction;
}

int collateByInstant(void*, int lenA, const void* a, int lenB, const void* b) {
  std::string_view x(static_cast<const char*>(a), lenA), y(static_cast<const char*>(b), lenB);
  std::optional<int64_t> ix = instantOf(x), iy = instantOf(y);
  if (ix && iy) return *ix < *iy ? -1 : *ix > *iy ? 1 : 0;
  if (ix.has_value() != iy.has_value()) return ix ? -1 : 1;
  return x.compare(y);
}

}  // namespace

void registerCollation(sqlite3* db) {
  sqlite3_create_collation(db, kOffsetCollation, SQLITE_UTF8, nullptr, collateByInstant);
}

namespace {

// The tabular Islamic calendar of the Kuwaiti algorithm, through the Julian day number.
constexpr int64_t kJulianDay1900 = 2415021;

void toHijri(const Parts& g, int& year, int& month, int& day) {
  int64_t l = daysSince1900(g) + kJulianDay1900 - 1948440 + 10632;
  int64_t n = (l - 1) / 10631;
  l = l - 10631 * n + 354;
  int64_t j = ((10985 - l) / 5316) * ((50 * l) / 17719) + (l / 5670) * ((43 * l) / 15238);
  l = l - ((30 - j) / 15) * ((17719 * j) / 50) - (j / 16) * ((15238 * j) / 43) + 29;
  month = static_cast<int>((24 * l) / 709);
  day = static_cast<int>(l - (709 * month) / 24);
  year = static_cast<int>(30 * n + j - 30);
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kHijriMonths[] = {
    "\xd9\x85\xd8\xad\xd8\xb1\xd9\x85",
    "\xd8\xb5\xd9\x81\xd8\xb1",
    "\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xb9 \xd8\xa7\xd9\x84\xd8\xa7\xd9\x88\xd9\x84",
    "\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xb9 \xd8\xa7\xd9\x84\xd8\xab\xd8\xa7\xd9\x86\xd9\x8a",
    "\xd8\xac\xd9\x85\xd8\xa7\xd8\xaf\xd9\x89 \xd8\xa7\xd9\x84\xd8\xa7\xd9\x88\xd9\x84\xd9\x89",
    "\xd8\xac\xd9\x85\xd8\xa7\xd8\xaf\xd9\x89 \xd8\xa7\xd9\x84\xd8\xab\xd8\xa7\xd9\x86\xd9\x8a\xd8\xa9",
    "\xd8\xb1\xd8\xac\xd8\xa8",
    "\xd8\xb4\xd8\xb9\xd8\xa8\xd8\xa7\xd9\x86",
    "\xd8\xb1\xd9\x85\xd8\xb6\xd8\xa7\xd9\x86",
    "\xd8\xb4\xd9\x88\xd8\xa7\xd9\x84",
    "\xd8\xb0\xd9\x88 \xd8\xa7\xd9\x84\xd9\x82\xd8\xb9\xd8\xaf\xd8\xa9",
    "\xd8\xb0\xd9\x88 \xd8\xa7\xd9\x84\xd8\xad\xd8\xac\xd8\xa9"};

std::string printed(const char* fmt, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The parts of a style's text: which date, which time, and how they join.
enum class DateForm : uint8_t { None, MonDdYyyy, Numeric, DdMonYyyy, MonDdCommaYyyy, Iso, HijriNamed, HijriNumeric };
enum class TimeForm : uint8_t { None, HhMiAmPm, HhMiSs, HhMiSsFracAmPm, HhMiSsFrac24, HhMiSsSpaceAmPm, Iso };

struct Style {
  DateForm date = DateForm::None;
  TimeForm time = TimeForm::None;
  const char* numeric = "";  // Numeric: the fields in order, 'm', 'd', 'y' and the separator
  char sep = ' ';            // between date and time
};

Style styleOf(int style) {
  const bool century = style >= 100;
  switch (style) {
    case 0: case 100: return {DateForm::MonDdYyyy, TimeForm::HhMiAmPm};
    case 1: case 101: return {DateForm::Numeric, TimeForm::None, "m/d/y"};
    case 2: case 102: return {DateForm::Numeric, TimeForm::None, "y.m.d"};
    case 3: case 103: return {DateForm::Numeric, TimeForm::None, "d/m/y"};
    case 4: case 104: return {DateForm::Numeric, TimeForm::None, "d.m.y"};
    case 5: case 105: return {DateForm::Numeric, TimeForm::None, "d-m-y"};
    case 6: case 106: return {DateForm::DdMonYyyy, TimeForm::None};
    case 7: case 107: return {DateForm::MonDdCommaYyyy, TimeForm::None};
    case 8: case 24: case 108: return {DateForm::None, TimeForm::HhMiSs};
    case 9: case 109: return {DateForm::MonDdYyyy, TimeForm::HhMiSsFracAmPm};
    case 10: case 110: return {DateForm::Numeric, TimeForm::None, "m-d-y"};
    case 11: case 111: return {DateForm::Numeric, TimeForm::None, "y/m/d"};
    case 12: case 112: return {DateForm::Numeric, TimeForm::None, "ymd"};
    case 13: case 113: return {DateForm::DdMonYyyy, TimeForm::HhMiSsFrac24};
    case 14: case 114: return {DateForm::None, TimeForm::HhMiSsFrac24};
    case 20: case 120: return {DateForm::Iso, TimeForm::HhMiSs};
    case 22: return {DateForm::Numeric, TimeForm::HhMiSsSpaceAmPm, "m/d/y"};
    case 23: return {DateForm::Iso, TimeForm::None};
    case 126: case 127: return {DateForm::Iso, TimeForm::Iso, "", 'T'};
    case 130: return {DateForm::HijriNamed, TimeForm::HhMiSsFracAmPm};
    case 131: return {DateForm::HijriNumeric, TimeForm::HhMiSsFracAmPm};
    default: (void)century; return {DateForm::Iso, TimeForm::HhMiSsFrac24};  // 21, 25, 121
  }
}

std::string dateText(const Parts& p, const Style& st, bool century) {
  switch (st.date) {
    case DateForm::None: return "";
    case DateForm::MonDdYyyy: return printed("%s %2d %04d", kMonths[p.month - 1], p.day, p.year);
    case DateForm::DdMonYyyy:
      return century ? printed("%02d %s %04d", p.day, kMonths[p.month - 1], p.year)
                     : printed("%02d %s %02d", p.day, kMonths[p.month - 1], p.year % 100);
    case DateForm::MonDdCommaYyyy:
      return century ? printed("%s %02d, %04d", kMonths[p.month - 1], p.day, p.year)
                     : printed("%s %02d, %02d", kMonths[p.month - 1], p.day, p.year % 100);
    case DateForm::Iso: return printed("%04d-%02d-%02d", p.year, p.month, p.day);
    case DateForm::Numeric: {
      std::string out;
      for (const char* f = st.numeric; *f; ++f) {
        if (*f == 'y') out += century ? printed("%04d", p.year) : printed("%02d", p.year % 100);
        else if (*f == 'm') out += printed("%02d", p.month);
        else if (*f == 'd') out += printed("%02d", p.day);
        else out += *f;
      }
      return out;
    }
    case DateForm::HijriNamed:
    case DateForm::HijriNumeric: {
      int y, m, d;
      toHijri(p, y, m, d);
      return st.date == DateForm::HijriNamed ? printed("%2d %s %04d", d, kHijriMonths[m - 1], y)
                                             : printed("%2d/%02d/%04d", d, m, y);
    }
  }
  return "";
}

// The fraction after the seconds: ':mmm' or '.mmm' for datetime and smalldatetime, '.' and the
// scale's digits for the others (none at scale 0).
std::string fractionText(const Parts& p, bool legacy, int scale, char legacySep) {
  if (legacy) return printed("%c%03d", legacySep, static_cast<int>((p.fraction + 5000) / 10000));
  if (scale <= 0) return "";
  return "." + printed("%07lld", static_cast<long long>(p.fraction)).substr(0, scale);
}

std::string timeText(const Parts& p, const Style& st, bool legacy, int scale) {
  const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  const char* ampm = p.hour < 12 ? "AM" : "PM";
  switch (st.time) {
    case TimeForm::None: return "";
    case TimeForm::HhMiAmPm: return printed("%2d:%02d%s", h12, p.minute, ampm);
    case TimeForm::HhMiSs: return printed("%02d:%02d:%02d", p.hour, p.minute, p.second);
    case TimeForm::HhMiSsFracAmPm:
      return printed("%2d:%02d:%02d", h12, p.minute, p.second) + fractionText(p, legacy, scale, ':') + ampm;
    case TimeForm::HhMiSsFrac24:
      return printed("%02d:%02d:%02d", p.hour, p.minute, p.second) +
             fractionText(p, legacy, scale, st.date == DateForm::Iso ? '.' : ':');
    case TimeForm::HhMiSsSpaceAmPm: return printed("%2d:%02d:%02d %s", h12, p.minute, p.second, ampm);
    case TimeForm::Iso: {
      // No fraction when it is zero.
      std::string out = printed("%02d:%02d:%02d", p.hour, p.minute, p.second);
      return p.fraction == 0 ? out : out + fractionText(p, legacy, legacy ? 3 : scale, '.');
    }
  }
  return "";
}

std::string offsetText(int offset) {
  int a = offset < 0 ? -offset : offset;
  return printed("%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
}

}  // namespace

void shiftOffset(Parts& p, int offset) {
  setDayTicks(p, ticks(p) + static_cast<int64_t>(offset - p.offset) * 60 * kTicksPerSecond);
  p.offset = offset;
}

std::string format(const Parts& in, TypeId type, int scale, int style) {
  const bool legacy = type == TypeId::DateTime || type == TypeId::SmallDateTime;
  const bool offset = type == TypeId::DateTimeOffset;
  // CAST's form of the newer types is style 121's.
  if (style == 0 && !legacy) style = 121;
  Parts p = in;
  if (offset && style == 127) shiftOffset(p, 0);
  Style st = styleOf(style);
  // A date has no time to show, a time no date, where the style has both.
  if (type == TypeId::Date && st.date != DateForm::None) st.time = TimeForm::None;
  if (type == TypeId::Time && st.time != TimeForm::None) st.date = DateForm::None;
  std::string date = dateText(p, st, style >= 100);
  std::string time = timeText(p, st, legacy, scale);
  std::string out = date.empty() || time.empty() ? date + time : date + st.sep + time;
  if (offset && !time.empty()) {
    if (style == 127) out += 'Z';
    else out += (style == 126 ? "" : " ") + offsetText(p.offset);
  }
  return out;
}

int64_t daysSince1900(const Parts& p) {
  return wire::calendar::daysSince1900(
      {p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)});
}

Parts fromDaysSince1900(int64_t days) {
  wire::calendar::Civil c = wire::calendar::civil(days);
  Parts p;
  p.year = c.year;
  p.month = static_cast<int>(c.month);
  p.day = static_cast<int>(c.day);
  return p;
}

}  // namespace engine::datetime
