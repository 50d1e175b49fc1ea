// NULL handling (ISNULL, COALESCE), ABS, the system functions DB_NAME, DB_ID, GETDATE and
// CURRENT_TIMESTAMP, and ERROR_NUMBER() and its kin, which say what a CATCH block handles and
// are NULL outside one.

#include <cstddef>
#include <vector>

#include "engine/translate/functions.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;

Typed isnull(const FunctionCall& call) {
  Typed a = call.arg(0), b = call.arg(1);
  Typed r;
  r.type = a.nullLiteral ? b.type : a.type;
  ConvertMode mode = types::isString(r.type.id) ? ConvertMode::Cast : ConvertMode::Implicit;
  r.sql = "ifnull(" + a.sql + ", " + call.tr.convert(b, r.type, mode) + ")";
  r.nullable = b.nullable;
  return r;
}

Typed coalesce(const FunctionCall& call) {
  Typed r;
  std::vector<Typed> all;
  bool any = false;
  for (size_t i = 0; i < call.argCount(); ++i) {
    all.push_back(call.arg(i));
    if (all.back().nullLiteral) continue;
    r.type = any ? types::dominant(r.type, all.back().type) : all.back().type;
    any = true;
  }
  if (!any) r.type = types::make(TypeId::Int);
  r.sql = "coalesce(";
  for (size_t i = 0; i < all.size(); ++i) {
    if (i) r.sql += ", ";
    r.sql += call.tr.convert(all[i], r.type, ConvertMode::Implicit);
  }
  r.sql += ")";
  return r;
}

Typed abs(const FunctionCall& call) {
  Typed a = call.arg(0);
  Typed r;
  r.type = a.type;
  r.sql = "abs(" + a.sql + ")";
  return r;
}

Typed dbName(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::NVarChar, 128);
  if (call.argCount() == 0) {
    r.sql = call.tr.bind(Cell::string(call.tr.session().dbName));
  } else {
    r.sql = "(SELECT name FROM main.dbs WHERE dbid = " +
            call.tr.convert(call.arg(0), types::make(TypeId::Int), ConvertMode::Implicit) + ")";
  }
  return r;
}

Typed dbId(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::SmallInt);
  if (call.argCount() == 0) {
    r.sql = call.tr.bind(Cell::integer(call.tr.session().dbid));
  } else {
    r.sql = "(SELECT dbid FROM main.dbs WHERE name = " + collated(call.stringArg(0).sql) + ")";
  }
  return r;
}

Typed getdate(const FunctionCall&) {
  Typed r;
  r.type = types::make(TypeId::DateTime);
  r.nullable = false;
  r.sql = "tsql_getdate()";
  return r;
}

// One fact of the caught error: an int, or an nvarchar of `length`.
Typed caughtFact(const FunctionCall& call, int (*number)(const Message&), std::string (*text)(const Message&),
                 int length) {
  const CaughtError* caught = call.tr.session().caught;
  Typed r;
  r.type = number ? types::make(TypeId::Int) : types::make(TypeId::NVarChar, length);
  if (!caught) {
    r.sql = "NULL";
    return r;
  }
  if (number) {
    r.sql = call.tr.bind(Cell::integer(number(caught->message)));
  } else {
    std::string value = text(caught->message);
    r.sql = value.empty() && length == 128 ? "NULL" : call.tr.bind(Cell::string(value));
  }
  return r;
}

Typed errorNumber(const FunctionCall& c) { return caughtFact(c, [](const Message& m) { return m.number; }, nullptr, 0); }
Typed errorSeverity(const FunctionCall& c) {
  return caughtFact(c, [](const Message& m) { return m.severity; }, nullptr, 0);
}
Typed errorState(const FunctionCall& c) { return caughtFact(c, [](const Message& m) { return m.state; }, nullptr, 0); }
Typed errorLine(const FunctionCall& c) { return caughtFact(c, [](const Message& m) { return m.line; }, nullptr, 0); }
Typed errorMessage(const FunctionCall& c) {
  return caughtFact(c, nullptr, [](const Message& m) { return m.text; }, 4000);
}
Typed errorProcedure(const FunctionCall& c) {
  return caughtFact(c, nullptr, [](const Message& m) { return m.procName; }, 128);
}

constexpr size_t kAny = static_cast<size_t>(-1);

constexpr FunctionDef kFunctions[] = {
    {"isnull", 2, 2, isnull},
    {"coalesce", 2, kAny, coalesce},
    {"abs", 1, 1, abs},
    {"db_name", 0, 1, dbName},
    {"db_id", 0, 1, dbId},
    {"getdate", 0, 0, getdate},
    {"current_timestamp", 0, 0, getdate},
    {"error_number", 0, 0, errorNumber},
    {"error_severity", 0, 0, errorSeverity},
    {"error_state", 0, 0, errorState},
    {"error_line", 0, 0, errorLine},
    {"error_message", 0, 0, errorMessage},
    {"error_procedure", 0, 0, errorProcedure},
};

}  // namespace

std::span<const FunctionDef> systemFunctions() { return kFunctions; }

}  // namespace engine
