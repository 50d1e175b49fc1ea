// String functions: LEN, DATALENGTH, UPPER, LOWER, LTRIM, RTRIM, SUBSTRING, LEFT, RIGHT.
// Lengths count characters as SQL Server does (trailing blanks ignored by LEN); the work is
// done by the engine's SQL functions (sql_functions.cpp).

#include "engine/translate/functions.h"

#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

Typed len(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  r.sql = "tsql_len(" + call.stringArg(0).sql + ")";
  return r;
}

Typed datalength(const FunctionCall& call) {
  Typed a = call.arg(0);
  Typed r;
  r.type = types::make(TypeId::Int);
  int kind = types::isUnicode(a.type.id)  ? 1
             : types::isString(a.type.id) ? 0
                                          : types::storedLength(a.type);
  if (types::family(a.type.id) == Family::Decimal) kind = types::storedLength(a.type);
  r.sql = "tsql_datalength(" + a.sql + ", " + std::to_string(kind) + ")";
  return r;
}

// UPPER, LOWER, LTRIM, RTRIM: the argument's type, changed text.
Typed sameTypeText(const FunctionCall& call, const char* before, const char* after) {
  Typed a = call.stringArg(0);
  Typed r;
  r.type = a.type;
  r.sql = before + a.sql + after;
  return r;
}

Typed upper(const FunctionCall& call) { return sameTypeText(call, "upper(", ")"); }
Typed lower(const FunctionCall& call) { return sameTypeText(call, "tsql_lower(", ")"); }
Typed ltrim(const FunctionCall& call) { return sameTypeText(call, "ltrim(", ", ' ')"); }
Typed rtrim(const FunctionCall& call) { return sameTypeText(call, "rtrim(", ", ' ')"); }

// SUBSTRING, LEFT, RIGHT: a part of the argument, as varchar(max)/nvarchar(max) for a LOB.
Typed part(const FunctionCall& call) {
  Typed a = call.stringArg(0);
  Typed start = call.arg(1);
  Typed r;
  r.type = a.type;
  if (types::isLob(r.type.id))
    r.type = types::make(types::isUnicode(r.type.id) ? TypeId::NVarChar : TypeId::VarChar, -1);
  std::string startSql =
      call.tr.convert(start, types::make(TypeId::BigInt), ConvertMode::Implicit);
  if (call.name == "substring") {
    std::string length =
        call.tr.convert(call.arg(2), types::make(TypeId::BigInt), ConvertMode::Implicit);
    r.sql = "tsql_substring(" + a.sql + ", " + startSql + ", " + length + ")";
  } else if (call.name == "left") {
    r.sql = "tsql_substring(" + a.sql + ", 1, " + startSql + ")";
  } else {
    r.sql = "(CASE WHEN " + startSql + " <= 0 THEN '' ELSE substr(" + a.sql + ", -(" + startSql +
            ")) END)";
  }
  return r;
}

constexpr FunctionDef kFunctions[] = {
    {"len", 1, 1, len},
    {"datalength", 1, 1, datalength},
    {"upper", 1, 1, upper},
    {"lower", 1, 1, lower},
    {"ltrim", 1, 1, ltrim},
    {"rtrim", 1, 1, rtrim},
    {"substring", 3, 3, part},
    {"left", 2, 2, part},
    {"right", 2, 2, part},
};

}  // namespace

std::span<const FunctionDef> stringFunctions() { return kFunctions; }

}  // namespace engine
