// The stand-in's one calendar: days since 1900-01-01 (SQL Server's day 0 for datetime, and the
// day number wire::Value carries) to and from civil dates, through std::chrono's proleptic
// Gregorian calendar. Range checks (0001-9999, 1753 for datetime) are the callers'.
#pragma once

#include <chrono>
#include <cstdint>

namespace wire::calendar {

struct Civil {
  int year = 1900;
  unsigned month = 1, day = 1;
};

inline constexpr std::chrono::sys_days kDay0 =
    std::chrono::sys_days{std::chrono::year{1900} / std::chrono::January / 1};

// False for a day the calendar does not have (2023-02-29, month 13).
inline bool valid(const Civil& c) {
  return std::chrono::year_month_day{std::chrono::year{c.year}, std::chrono::month{c.month},
                                     std::chrono::day{c.day}}
      .ok();
}

inline int64_t daysSince1900(const Civil& c) {
  std::chrono::sys_days d{std::chrono::year{c.year} / std::chrono::month{c.month} /
                          std::chrono::day{c.day}};
  return (d - kDay0).count();
}

inline Civil civil(int64_t daysSince1900) {
  std::chrono::year_month_day ymd{kDay0 + std::chrono::days{daysSince1900}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day())};
}

}  // namespace wire::calendar
