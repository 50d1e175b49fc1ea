// Exact decimal, numeric, money and smallmoney values: up to 38 digits as a 128-bit unscaled
// integer, with intermediate results of 256 bits so that each result is brought to its scale
// once: rounded half away from zero, as SQL Server rounds, except quotients, which it cuts.
//
// In SQLite a decimal is TEXT in its canonical form ("-12.50": every digit of its scale), kept
// in order by the collation registered here. What cannot be had exactly (more than 38 digits)
// is reported as overflow, never approximated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine::decimal {

inline constexpr int kMaxPrecision = 38;
// The name under which the numeric order of canonical text is registered with SQLite.
inline constexpr const char* kCollation = "tsql_num";

struct Decimal {
  __int128 unscaled = 0;  // value * 10^scale, |unscaled| < 10^38
  int scale = 0;
};

enum class Status { Ok, Invalid, Overflow };

// `[blanks][+|-]digits[.digits][blanks]` ("5.", ".5" too) rounded to `scale`; Overflow when the
// result needs more than `precision` digits.
Status parse(std::string_view text, int precision, int scale, Decimal& out);
// The digits as written (scale = digits after the point); Overflow past 38 significant digits.
Status parseExact(std::string_view text, Decimal& out);
std::string format(const Decimal& d);

std::optional<Decimal> fromInteger(int64_t v, int precision, int scale);
std::optional<Decimal> fromDouble(double v, int precision, int scale);
double toDouble(const Decimal& d);
// Truncated toward zero, as CAST to an integer type does; nullopt past int64.
std::optional<int64_t> toInteger(const Decimal& d);
// Rounded (or, with `truncate`, cut) to `scale`; nullopt past `precision` digits.
std::optional<Decimal> rescale(const Decimal& d, int precision, int scale, bool truncate = false);

enum class Op { Add, Subtract, Multiply, Divide, Modulo };
// The exact result at `scale` (rounded; a quotient cut); nullopt past `precision` digits.
// Division by zero is the caller's to check.
std::optional<Decimal> apply(Op op, const Decimal& a, const Decimal& b, int precision, int scale);

int compare(const Decimal& a, const Decimal& b);

// Registers the numeric collation of canonical decimal text.
void registerCollation(sqlite3* db);

}  // namespace engine::decimal
