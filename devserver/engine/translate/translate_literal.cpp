// Literals and variables: each value becomes a bound parameter with the type SQL Server gives
// it (an integer literal is int when it fits, else numeric; a string literal is varchar of
// its length, N'...' nvarchar, $12 money). @@ functions are the session's own values.

#include "engine/translate/translator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/values/cp936.h"
#include "engine/values/decimal.h"
#include "engine/values/sql_error.h"
#include "engine/values/text.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {

namespace {
using namespace translate;

// A numeric literal: its type has exactly the digits written (numeric(p, s)); the value goes
// to SQLite as canonical decimal text. More than 38 digits is error 1007.
Typed numericLiteral(const std::string& text, Translator& t) {
  Typed r;
  r.nullable = false;
  decimal::Decimal d;
  std::string digits = text;
  size_t point = text.find('.');
  int scale = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  std::string whole = text.substr(0, point);
  while (!whole.empty() && (whole[0] == '0' || whole[0] == '+' || whole[0] == '-')) whole.erase(0, 1);
  int precision = std::max(1, static_cast<int>(whole.size()) + scale);
  if (precision > decimal::kMaxPrecision || decimal::parse(text, precision, scale, d) != decimal::Status::Ok) {
    fail(1007, {text});
  }
  r.type = types::make(TypeId::Numeric, 0, std::max(precision, scale), scale);
  r.sql = t.bind(Cell::string(decimal::format(d)));
  return r;
}

// A money constant ($12, $-1.5): money, rounded to four places; a currency symbol alone is 0.
// Past money's range it is 8115.
Typed moneyLiteral(const std::string& text, Translator& t) {
  Typed r;
  r.nullable = false;
  r.type = types::make(TypeId::Money);
  bool digits = text.find_first_of("0123456789") != std::string::npos;
  decimal::Decimal d;
  if (digits && decimal::parse(text, 19, 4, d) != decimal::Status::Ok) fail(8115, {"expression", "money"});
  if (d.unscaled < INT64_MIN || d.unscaled > INT64_MAX) fail(8115, {"expression", "money"});
  r.sql = t.bind(Cell::string(decimal::format(digits ? d : decimal::Decimal{0, 4})));
  return r;
}

// @@OPTIONS: ANSI_PADDING, ANSI_NULLS, ARITHABORT, ANSI_NULL_DFLT_ON and
// CONCAT_NULL_YIELDS_NULL always, as an ODBC login has them, and the options the session sets.
int64_t optionBits(const SessionSnapshot& s) {
  int64_t bits = 16 | 32 | 64 | 1024 | 4096;
  if (s.ansiWarnings) bits |= 8;
  if (s.implicitTransactions) bits |= 2;
  if (s.quotedIdentifier) bits |= 256;
  if (s.nocount) bits |= 512;
  if (s.xactAbort) bits |= 16384;
  return bits;
}

}  // namespace

Typed Translator::literal(const tsql::LiteralExpr& e) {
  using Kind = tsql::LiteralExpr::Kind;
  auto numericLiteral = [this](const std::string& text) { return engine::numericLiteral(text, *this); };
  Typed r;
  switch (e.kind) {
    case Kind::Null:
      r.sql = "NULL";
      r.type = intType();
      r.nullLiteral = true;
      return r;
    case Kind::Integer: {
      r.nullable = false;
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(e.text.c_str(), &end, 10);
      if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
        r.type = intType();
        r.literalDigits = static_cast<int>(std::to_string(v < 0 ? -v : v).size());
        r.sql = bind(Cell::integer(v));
        return r;
      }
      // Past int an integer literal is numeric(digits, 0), exact to 38 digits.
      return numericLiteral(e.text);
    }
    case Kind::Number: {
      r.nullable = false;
      return numericLiteral(e.text);
    }
    case Kind::Money: return moneyLiteral(e.text, *this);
    case Kind::Float:
      r.nullable = false;
      r.type = types::make(TypeId::Float);
      r.sql = bind(Cell::real(std::strtod(e.text.c_str(), nullptr)));
      return r;
    case Kind::String:
      r.nullable = false;
      r.type =
          types::make(TypeId::VarChar, std::max<int>(1, static_cast<int>(cp936::length(e.text))));
      r.sql = bind(Cell::string(cp936::toRepertoire(e.text)));
      return r;
    case Kind::NString:
      r.nullable = false;
      r.type = types::make(TypeId::NVarChar,
                           std::max<int>(1, static_cast<int>(text::utf16Length(e.text))));
      r.sql = bind(Cell::string(e.text));
      return r;
    case Kind::Hex: {
      r.nullable = false;
      std::string bytes;
      for (size_t i = 0; i + 1 < e.text.size() + (e.text.size() % 2); i += 2) {
        std::string hex = e.text.size() % 2 ? "0" + e.text : e.text;
        bytes.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
      }
      r.type = types::make(TypeId::VarBinary, std::max<int>(1, static_cast<int>(bytes.size())));
      r.sql = bind(Cell::blob(bytes));
      return r;
    }
  }
  fail(102, {e.text});
}

Typed Translator::variable(const std::string& name) {
  Typed t;
  std::string key = lower(name);
  if (key.rfind("@@", 0) == 0) {
    t.nullable = false;
    if (key == "@@version") {
      t.type = types::make(TypeId::NVarChar, 300);
      static const ServerVersionInfo kDefault;
      const ServerVersionInfo& v = session_.version ? *session_.version : kDefault;
      t.sql = bind(Cell::string(v.versionLine + " \n\tacctcheck-devserver: a stand-in that runs T-SQL on SQLite " SQLITE_VERSION "\n"));
    } else if (key == "@@spid") {
      t.type = types::make(TypeId::SmallInt);
      t.sql = bind(Cell::integer(session_.spid));
    } else if (key == "@@rowcount") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.rowCount));
    } else if (key == "@@trancount") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.tranCount));
    } else if (key == "@@error") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.lastError));
    } else if (key == "@@identity") {
      t.type = types::make(TypeId::Numeric, 0, 38, 0);
      t.sql = session_.lastIdentity ? bind(Cell::integer(*session_.lastIdentity)) : "NULL";
      t.nullable = !session_.lastIdentity;
    } else if (key == "@@dbts") {
      t.type = types::make(TypeId::VarBinary, 8);
      t.sql = "tsql_dbts(" + std::to_string(session_.dbid) + ")";
    } else if (key == "@@servername") {
      t.type = types::make(TypeId::NVarChar, 128);
      t.sql = bind(Cell::string("ACCTCHECK"));
    } else if (key == "@@datefirst") {
      t.type = types::make(TypeId::TinyInt);
      t.sql = bind(Cell::integer(session_.dateFirst));
    } else if (key == "@@textsize") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.textSize));
    } else if (key == "@@lock_timeout") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.lockTimeout));
    } else if (key == "@@language") {
      t.type = types::make(TypeId::NVarChar, 128);
      t.sql = bind(Cell::string("us_english"));
    } else if (key == "@@options") {
      t.type = intType();
      t.sql = bind(Cell::integer(optionBits(session_)));
    } else if (key == "@@fetch_status") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.fetchStatus));
    } else if (key == "@@cursor_rows") {
      t.type = intType();
      t.sql = bind(Cell::integer(session_.cursorRows));
    } else {
      fail(137, {name});
    }
    return t;
  }
  if (!session_.variables) fail(137, {name});
  auto it = session_.variables->find(key);
  if (it == session_.variables->end() || !it->second.table.empty()) fail(137, {name});
  t.type = it->second.type;
  t.sql = bind(it->second.value);
  return t;
}

}  // namespace engine
