// Date and time parsing and formatting; see datetime.h.

#include "engine/values/datetime.h"

#include <cctype>
#include <cstdio>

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
      int ms = 0, n = 0;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        if (n < 3) ms = ms * 10 + (s[pos] - '0');
        ++n;
        ++pos;
      }
      if (n == 0 || (!fraction && n > 3)) return false;
      for (; fraction && n < 3; ++n) ms *= 10;
      p.millis = ms;
    }
  }
  while (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos + 2 <= s.size()) {
    std::string_view ampm = s.substr(pos, 2);
    bool pm = (ampm[0] == 'P' || ampm[0] == 'p') && (ampm[1] == 'M' || ampm[1] == 'm');
    bool am = (ampm[0] == 'A' || ampm[0] == 'a') && (ampm[1] == 'M' || ampm[1] == 'm');
    if (pm || am) {
      if (p.hour > 12) return false;
      if (pm && p.hour < 12) p.hour += 12;
      if (am && p.hour == 12) p.hour = 0;
      pos += 2;
    }
  }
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

void blanks(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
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
bool monthFirst(std::string_view s, Parts& p, size_t& pos) {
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
  if (pos < s.size() && (s[pos] == '/' || s[pos] == '-' || s[pos] == '.')) {  // mm/dd/[yy]yy
    char sep = s[pos++];
    p.month = first;
    if (!number(s, pos, p.day) || pos >= s.size() || s[pos++] != sep) return false;
    return year(s, pos, p.year);
  }
  blanks(s, pos);
  if (!(p.month = monthName(s, pos))) return false;  // dd mon[,] yyyy
  p.day = first;
  if (pos < s.size() && s[pos] == ',') ++pos;
  blanks(s, pos);
  return year(s, pos, p.year);
}

}  // namespace

std::optional<Parts> parse(std::string_view s) {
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
  } else if (digits(s, 0, 4, p.year) && s.size() >= 5 && (s[4] == '-' || s[4] == '/' || s[4] == '.')) {
    char sep = s[4];
    size_t pos = 5;
    if (!number(s, pos, p.month) || pos >= s.size() || s[pos++] != sep) return std::nullopt;
    if (!number(s, pos, p.day)) return std::nullopt;
    rest = pos;
  } else if (!monthFirst(s, p, rest)) {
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

std::string storage(const Parts& p) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                p.hour, p.minute, p.second, p.millis);
  return buf;
}

std::string format(const Parts& p, int style) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[48];
  switch (style) {
    case 101: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.month, p.day, p.year); break;
    case 102: std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", p.year, p.month, p.day); break;
    case 111: std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day); break;
    case 112: std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day); break;
    case 23: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day); break;
    case 108: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second); break;
    case 20:
    case 120:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second);
      break;
    case 21:
    case 121: return storage(p);
    case 126:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second, p.millis);
      break;
    default: {
      int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", months[p.month - 1], p.day, p.year,
                    h12, p.minute, p.hour < 12 ? "AM" : "PM");
    }
  }
  return buf;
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

int64_t ticks300(const Parts& p) {
  int64_t seconds = p.hour * 3600 + p.minute * 60 + p.second;
  return seconds * 300 + (p.millis * 300 + 500) / 1000;
}

}  // namespace engine::datetime
