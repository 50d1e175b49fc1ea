// Exact decimal arithmetic on 128-bit unscaled values with 256-bit intermediates; see decimal.h.

#include "engine/values/decimal.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/value.h"

namespace engine::decimal {
namespace {

using u128 = unsigned __int128;

// An unsigned 256-bit integer as four 64-bit limbs, least significant first.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};
};

U256 fromU128(u128 v) {
  U256 r;
  r.w[0] = static_cast<uint64_t>(v);
  r.w[1] = static_cast<uint64_t>(v >> 64);
  return r;
}

bool fitsU128(const U256& a) { return a.w[2] == 0 && a.w[3] == 0; }
u128 toU128(const U256& a) { return (static_cast<u128>(a.w[1]) << 64) | a.w[0]; }
bool isZero(const U256& a) { return (a.w[0] | a.w[1] | a.w[2] | a.w[3]) == 0; }

int cmp(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// false on overflow.
bool add(U256& a, const U256& b) {
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    a.w[i] = static_cast<uint64_t>(s);
    carry = s >> 64;
  }
  return carry == 0;
}

// a -= b, with a >= b.
void sub(U256& a, const U256& b) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    u128 d = static_cast<u128>(a.w[i]) - b.w[i] - borrow;
    a.w[i] = static_cast<uint64_t>(d);
    borrow = (d >> 64) ? 1 : 0;
  }
}

// false on overflow.
bool mulSmall(U256& a, uint64_t m) {
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 p = static_cast<u128>(a.w[i]) * m + carry;
    a.w[i] = static_cast<uint64_t>(p);
    carry = p >> 64;
  }
  return carry == 0;
}

bool mulPow10(U256& a, int k) {
  for (; k >= 19; k -= 19) {
    if (!mulSmall(a, 10000000000000000000ull)) return false;
  }
  uint64_t m = 1;
  while (k-- > 0) m *= 10;
  return mulSmall(a, m);
}

U256 pow10(int k) {
  U256 r = fromU128(1);
  mulPow10(r, k);
  return r;
}

U256 mul(u128 a, u128 b) {
  uint64_t x[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
  uint64_t y[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
  U256 r;
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      u128 p = static_cast<u128>(x[i]) * y[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<uint64_t>(p);
      carry = p >> 64;
    }
    r.w[i + 2] = static_cast<uint64_t>(carry);
  }
  return r;
}

// n / d and n % d by shifting, d nonzero and below 2^255.
void divmod(const U256& n, const U256& d, U256& q, U256& r) {
  q = U256();
  r = U256();
  for (int bit = 255; bit >= 0; --bit) {
    for (int i = 3; i > 0; --i) r.w[i] = (r.w[i] << 1) | (r.w[i - 1] >> 63);
    r.w[0] = (r.w[0] << 1) | ((n.w[bit / 64] >> (bit % 64)) & 1);
    if (cmp(r, d) >= 0) {
      sub(r, d);
      q.w[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }
}

// n / d rounded half away from zero (or cut, with `truncate`).
U256 divRound(const U256& n, const U256& d, bool truncate) {
  U256 q, r;
  divmod(n, d, q, r);
  U256 twice = r;  // below 2^256: r < d < 2^255
  add(twice, r);
  if (!truncate && cmp(twice, d) >= 0) add(q, fromU128(1));
  return q;
}

// A signed value of up to 77 digits at a scale.
struct Wide {
  bool negative = false;
  U256 magnitude;
  int scale = 0;
};

Wide widen(const Decimal& d) {
  Wide w;
  w.negative = d.unscaled < 0;
  w.magnitude = fromU128(w.negative ? static_cast<u128>(-(d.unscaled + 1)) + 1
                                    : static_cast<u128>(d.unscaled));
  w.scale = d.scale;
  return w;
}

bool scaleTo(Wide& w, int scale, bool truncate) {
  if (scale > w.scale) {
    if (!mulPow10(w.magnitude, scale - w.scale)) return false;
  } else if (scale < w.scale) {
    w.magnitude = divRound(w.magnitude, pow10(w.scale - scale), truncate);
  }
  w.scale = scale;
  return true;
}

std::optional<Decimal> narrow(const Wide& w, int precision) {
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  if (cmp(w.magnitude, pow10(precision)) >= 0) return std::nullopt;
  u128 m = toU128(w.magnitude);
  Decimal d;
  d.unscaled = w.negative ? -static_cast<__int128>(m) : static_cast<__int128>(m);
  d.scale = w.scale;
  return d;
}

std::optional<Decimal> finish(Wide w, int precision, int scale, bool truncate = false) {
  if (!scaleTo(w, scale, truncate)) return std::nullopt;
  if (isZero(w.magnitude)) w.negative = false;
  return narrow(w, precision);
}

// The digits of `text` as a Wide, exactly.
Status parseWide(std::string_view s, Wide& w) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  w = Wide();
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) w.negative = s[i++] == '-';
  bool digits = false, point = false;
  int significant = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return Status::Invalid;
    digits = true;
    if (significant == 0 && c == '0') {
      if (point) ++w.scale;
      continue;
    }
    if (++significant > 77) return Status::Overflow;
    mulSmall(w.magnitude, 10);
    add(w.magnitude, fromU128(static_cast<u128>(c - '0')));
    if (point) ++w.scale;
  }
  if (!digits) return Status::Invalid;
  if (isZero(w.magnitude)) w.negative = false;
  return Status::Ok;
}

int compareWide(Wide a, Wide b) {
  int scale = std::max(a.scale, b.scale);
  // Aligning cannot fail for values of 38 digits and scales up to 38.
  scaleTo(a, scale, true);
  scaleTo(b, scale, true);
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int c = cmp(a.magnitude, b.magnitude);
  return a.negative ? -c : c;
}

// How many digits after the point the exact decimal expansion of finite `v` has: a double is
// an odd integer times 2^k, whose expansion ends after -k digits when k < 0.
int exactFractionDigits(double v) {
  int exponent = 0;
  double mantissa = std::frexp(std::fabs(v), &exponent);  // v = mantissa * 2^exponent
  auto bits = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  if (bits == 0) return 0;
  int power = exponent - 53 + __builtin_ctzll(bits);
  return power >= 0 ? 0 : -power;
}

int collate(void*, int lenA, const void* a, int lenB, const void* b) {
  std::string_view x(static_cast<const char*>(a), lenA), y(static_cast<const char*>(b), lenB);
  Wide wa, wb;
  bool va = parseWide(x, wa) == Status::Ok, vb = parseWide(y, wb) == Status::Ok;
  if (va && vb) return compareWide(wa, wb);
  // Text that is no number (never written by the engine) sorts after numbers, bytewise.
  if (va != vb) return va ? -1 : 1;
  return x.compare(y);
}

}  // namespace

Status parseExact(std::string_view text, Decimal& out) {
  Wide w;
  Status s = parseWide(text, w);
  if (s != Status::Ok) return s;
  if (w.scale > kMaxPrecision) {
    if (!scaleTo(w, kMaxPrecision, false)) return Status::Overflow;
  }
  auto d = narrow(w, kMaxPrecision);
  if (!d) return Status::Overflow;
  out = *d;
  return Status::Ok;
}

Status parse(std::string_view text, int precision, int scale, Decimal& out) {
  Wide w;
  Status s = parseWide(text, w);
  if (s != Status::Ok) return s;
  auto d = finish(w, precision, scale);
  if (!d) return Status::Overflow;
  out = *d;
  return Status::Ok;
}

std::string format(const Decimal& d) { return wire::decimalText(d.unscaled, d.scale); }

std::optional<Decimal> fromInteger(int64_t v, int precision, int scale) {
  Wide w;
  w.negative = v < 0;
  w.magnitude = fromU128(w.negative ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v));
  return finish(w, precision, scale);
}

std::optional<Decimal> fromDouble(double v, int precision, int scale) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e38) return std::nullopt;
  // printf rounds a tie to even; SQL Server rounds the float's exact value half away from zero.
  // A tie at `scale` can only be a value whose expansion ends one digit further, so such a value
  // is written out exactly and rounded by parse; any other is rounded right by printf itself.
  int places = exactFractionDigits(v) <= scale + 1 ? scale + 1 : scale;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  Decimal d;
  if (parse(buf, precision, scale, d) != Status::Ok) return std::nullopt;
  return d;
}

double toDouble(const Decimal& d) { return std::strtod(format(d).c_str(), nullptr); }

std::optional<int64_t> toInteger(const Decimal& d) {
  Wide w = widen(d);
  scaleTo(w, 0, true);
  if (!fitsU128(w.magnitude)) return std::nullopt;
  u128 m = toU128(w.magnitude);
  u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max()) + (w.negative ? 1 : 0);
  if (m > limit) return std::nullopt;
  return w.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(m)) : static_cast<int64_t>(m);
}

std::optional<Decimal> rescale(const Decimal& d, int precision, int scale, bool truncate) {
  return finish(widen(d), precision, scale, truncate);
}

std::optional<Decimal> apply(Op op, const Decimal& a, const Decimal& b, int precision, int scale) {
  Wide x = widen(a), y = widen(b), r;
  switch (op) {
    case Op::Add:
    case Op::Subtract: {
      if (op == Op::Subtract) y.negative = !y.negative;
      int s = std::max(x.scale, y.scale);
      scaleTo(x, s, true);
      scaleTo(y, s, true);
      r.scale = s;
      if (x.negative == y.negative) {
        r.magnitude = x.magnitude;
        add(r.magnitude, y.magnitude);
        r.negative = x.negative;
      } else if (cmp(x.magnitude, y.magnitude) >= 0) {
        r.magnitude = x.magnitude;
        sub(r.magnitude, y.magnitude);
        r.negative = x.negative;
      } else {
        r.magnitude = y.magnitude;
        sub(r.magnitude, x.magnitude);
        r.negative = y.negative;
      }
      break;
    }
    case Op::Multiply:
      r.magnitude = mul(toU128(x.magnitude), toU128(y.magnitude));
      r.scale = x.scale + y.scale;
      r.negative = x.negative != y.negative;
      break;
    case Op::Divide: {
      // a / b at `scale` = a * 10^(sb + scale) / (b * 10^sa), both exponents cut by their
      // common part; a numerator past 256 bits means a quotient past 38 digits.
      int up = y.scale + scale, down = x.scale;
      int common = std::min(up, down);
      up -= common;
      down -= common;
      U256 num = x.magnitude, den = y.magnitude;
      if (!mulPow10(num, up)) return std::nullopt;
      r.scale = scale;
      r.negative = x.negative != y.negative;
      if (!mulPow10(den, down) || den.w[3] >> 62) {
        r.magnitude = U256();  // the divisor dwarfs the dividend
      } else {
        r.magnitude = divRound(num, den, true);  // SQL Server cuts quotients, not rounds
      }
      break;
    }
    case Op::Modulo: {
      int s = std::max(x.scale, y.scale);
      scaleTo(x, s, true);
      scaleTo(y, s, true);
      U256 q;
      divmod(x.magnitude, y.magnitude, q, r.magnitude);
      r.scale = s;
      r.negative = x.negative;
      break;
    }
  }
  return finish(r, precision, scale);
}

int compare(const Decimal& a, const Decimal& b) { return compareWide(widen(a), widen(b)); }

void registerCollation(sqlite3* db) {
  sqlite3_create_collation(db, kCollation, SQLITE_UTF8, nullptr, collate);
}

}  // namespace engine::decimal
