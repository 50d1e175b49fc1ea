// Dates and times as the engine keeps them: text "YYYY-MM-DD HH:MM:SS.mmm" in SQLite, parsed
// from the literal forms clients write, formatted by CONVERT's common styles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::datetime {

struct Parts {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millis = 0;
};

// 'YYYY-MM-DD', 'YYYYMMDD', 'YYYY/MM/DD', 'YYYY.MM.DD', and as us_english reads them
// 'MM/DD/YYYY' (or - and .), 'Sep 11 2001', 'September 11, 2001', '11 Sep 2001', each with an
// optional time 'HH:MM[:SS[.fff | :fff]][AM|PM]' after a blank or 'T'; or a time alone (on
// 1900-01-01). Two-digit years: 00-49 are 20xx, 50-99 19xx.
std::optional<Parts> parse(std::string_view s);

std::string storage(const Parts& p);  // "YYYY-MM-DD HH:MM:SS.mmm"

// CONVERT styles 0/100, 101, 102, 111, 112, 108, 20/120, 21/121, 23, 126; others as 0.
std::string format(const Parts& p, int style);

int64_t daysSince1900(const Parts& p);
Parts fromDaysSince1900(int64_t days);
int64_t ticks300(const Parts& p);  // 1/300-second ticks since midnight

}  // namespace engine::datetime
