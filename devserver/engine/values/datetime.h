// Dates and times as the engine keeps them: text in SQLite, one form a type (storage()), parsed
// from the literal forms clients write, rounded as each type rounds, formatted by CONVERT's
// styles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sql_type.h"

struct sqlite3;

namespace engine::datetime {

using wire::TypeId;

inline constexpr int64_t kTicksPerSecond = 10'000'000;  // 100-ns ticks
inline constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

struct Parts {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int64_t fraction = 0;    // 100-ns ticks within the second
  int fractionDigits = 0;  // parse: the digits written after the point (a ':' count of ms: 3)
  int offset = 0;          // minutes east of UTC (datetimeoffset)
  bool hasOffset = false;  // parse: an offset or Z was written
};

// How a numeric date's fields are read ('01/02/03'): as SET DATEFORMAT says (mdy, us_english's,
// unless set), or as a CONVERT style says.
enum class Order : uint8_t { MonthDayYear, DayMonthYear, YearMonthDay, YearDayMonth, MonthYearDay, DayYearMonth };
// "mdy", "DMY", ...: SET DATEFORMAT's names; nullopt for anything else.
std::optional<Order> orderNamed(std::string_view name);
const char* nameOf(Order order);  // "mdy"
// The order parse() reads numeric dates in on this thread: the one `*order` holds from here
// on, which is the running request's session's SET DATEFORMAT, kept by the session (so that
// what a procedure sets ends with it, and a reset connection reads mdy again); mdy while no
// request runs (null). Gives the source it replaces. A date with a four-digit year first is
// read y-m-d whatever the order.
const Order* readOrderFrom(const Order* order);
Order readOrder();
// A style's own order; style 0 (CAST's) has none and reads in readOrder().
Order orderOfStyle(int style);

// 'YYYY-MM-DD', 'YYYYMMDD', 'YYYY/MM/DD', 'YYYY.MM.DD', and as `order` reads them
// 'MM/DD/YYYY' (or - and .), 'Sep 11 2001', 'September 11, 2001', '11 Sep 2001', each with an
// optional time 'HH:MM[:SS[.fffffff | :fff]][AM|PM]' after a blank or 'T', then an optional
// offset '+hh:mm', '-hh:mm' or 'Z'; or a time alone (on 1900-01-01). Two-digit years: 00-49
// are 20xx, 50-99 19xx.
std::optional<Parts> parse(std::string_view s, Order order = readOrder());

// Whether a value parsed from text is one the type reads: datetime and smalldatetime take at
// most 3 digits of fraction and no offset but Z, the others 7.
bool readableAs(const Parts& p, TypeId to);

// Rounds `p` as a value of the type holds it, carrying into the next day: datetime to 1/300 s,
// smalldatetime to the minute, date to its day, time, datetime2 and datetimeoffset to 10^-scale
// s. Time drops its day and datetimeoffset keeps the offset; the others drop it.
void roundTo(Parts& p, TypeId to, int scale);

// The engine's stored text: "YYYY-MM-DD HH:MM:SS.mmm" for datetime, smalldatetime and date,
// "YYYY-MM-DD HH:MM:SS.fffffff" for time (on 1900-01-01) and datetime2, with " +hh:mm" for
// datetimeoffset. Texts of one type compare as their values bytewise, but for datetimeoffset,
// whose texts at two offsets compare as their instants only in kOffsetCollation.
std::string storage(const Parts& p, TypeId type);

// The name under which the order of datetimeoffset's stored text by its UTC instant is
// registered with SQLite: '10:00 +02:00' equals '08:00 +00:00'. Text in no other form (never
// written by the engine) sorts after it, bytewise.
inline constexpr const char* kOffsetCollation = "tsql_dto";
void registerCollation(sqlite3* db);

// CONVERT's text of a value of the type at `style` (0-14, 20-25, 100-114, 120, 121, 126, 127,
// 130, 131); style 0 is CAST's: 'Jan  1 2001 10:00AM' for datetime and smalldatetime,
// 'yyyy-mm-dd hh:mi:ss[.fffffff][ +hh:mm]' for the others, as much of it as the type has.
std::string format(const Parts& p, TypeId type, int scale, int style);

// The time now, to the microsecond: local with its offset, or UTC (offset 0).
Parts now(bool utc = false);

int64_t daysSince1900(const Parts& p);
Parts fromDaysSince1900(int64_t days);
int64_t ticks(const Parts& p);           // 100-ns ticks since midnight
void setTicks(Parts& p, int64_t ticks);  // 0 <= ticks < kTicksPerDay

// The same instant at another offset (SWITCHOFFSET); `p` holds its local time at p.offset.
void shiftOffset(Parts& p, int offset);

}  // namespace engine::datetime
