// System functions: NULL handling (ISNULL, COALESCE, NULLIF), IIF, ISNUMERIC, DB_NAME, DB_ID,
// NEWID, HOST_NAME, APP_NAME, CURSOR_STATUS, and ERROR_NUMBER() and its kin, which say what a CATCH block
// handles and are NULL outside one; and tsql_isnumeric, which SQLite runs for ISNUMERIC.

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::TypeId;
using types::Family;

Typed isnull(const FunctionCall& call) {
  Typed a = call.arg(0), b = call.arg(1);
  Typed r;
  r.type = a.nullLiteral ? b.type : a.type;
  ConvertMode mode = types::isString(r.type.id) ? ConvertMode::Cast : ConvertMode::Implicit;
  r.sql = "ifnull(" + a.sql + ", " + call.tr.convert(b, r.type, mode) + ")";
  r.nullable = a.nullable && b.nullable;  // NULL only when both are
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

Typed nullif(const FunctionCall& call) {
  Typed a = call.arg(0), b = call.arg(1);
  Typed r;
  r.type = a.type;
  std::string right = call.tr.convert(b, a.type, ConvertMode::Implicit);
  std::string left = ordered(a.sql, a.type);
  r.sql = "(CASE WHEN " + left + " = " + right + " THEN NULL ELSE " + a.sql + " END)";
  return r;
}

Typed iif(const FunctionCall& call) {
  Typed c = call.arg(0), a = call.arg(1), b = call.arg(2);
  const DataType type = a.nullLiteral ? b.type : b.nullLiteral ? a.type : types::dominant(a.type, b.type);
  return typed(type, "(CASE WHEN " + c.sql + " THEN " + call.tr.convert(a, type, ConvertMode::Implicit) + " ELSE " +
                         call.tr.convert(b, type, ConvertMode::Implicit) + " END)");
}

// ISNUMERIC: 1 for what converts to some number type (digits with one point, a sign, an
// exponent, currency and thousands marks), else 0; NULL gives 0.
Typed isnumeric(const FunctionCall& call) {
  return typed(types::make(TypeId::Int), "tsql_isnumeric(" + call.stringArg(0).sql + ")", false);
}

// NEWID(): a random (version 4) uniqueidentifier, in the engine's upper-case text form.
Typed newid(const FunctionCall&) {
  return typed(types::make(TypeId::UniqueIdentifier),
               "(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' || "
               "substr('89AB', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))",
               false);
}

// HOST_NAME() and APP_NAME(): what the client's login said; NULL when it said nothing.
Typed clientName(const FunctionCall& call) {
  const ClientFacts* client = call.tr.session().client;
  std::string name = !client ? "" : call.name == "host_name" ? client->hostName : client->appName;
  return typed(types::make(TypeId::NVarChar, 128), name.empty() ? "NULL" : call.tr.bind(Cell::string(name)));
}

void isnumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_int(ctx, 0);
  std::string s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  if (i < n && (s[i] == '$' || s[i] == '+' || s[i] == '-')) ++i;
  if (i < n && (s[i] == '$')) ++i;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == ',' && !point) continue;
    else if (c == '.' && !point) point = true;
    else if ((c == 'e' || c == 'E') && digits) {
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      bool exp = false;
      for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) exp = true;
      return sqlite3_result_int(ctx, exp && i == n ? 1 : 0);
    } else {
      return sqlite3_result_int(ctx, 0);
    }
  }
  sqlite3_result_int(ctx, digits || point ? 1 : 0);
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

// CURSOR_STATUS('local' | 'global' | 'variable', name): what the session's cursor of that name
// is doing as the statement starts (-2: a cursor variable without a cursor). The arguments are
// strings or variables.
Typed cursorStatus(const FunctionCall& call) {
  auto text = [&](size_t i) -> std::optional<std::string> {
    const tsql::Expr& e = *call.e.args[i];
    if (const std::string* s = translate::stringLiteral(e)) return *s;
    const auto* v = e.as<tsql::VariableExpr>();
    const auto* variables = call.tr.session().variables;
    if (!v || !variables) return std::nullopt;
    auto it = variables->find(translate::lower(v->name));
    if (it == variables->end() || it->second.value.kind != Cell::Kind::Text) return std::nullopt;
    return it->second.value.s;
  };
  const DataType type = types::make(TypeId::SmallInt);
  std::optional<std::string> scope = text(0), name = text(1);
  if (!scope || !name || !call.tr.session().cursorStatus) return typed(type, "NULL");
  const std::string kind = translate::lower(*scope);
  int status = -3;
  if (kind == "local" || kind == "global" || kind == "variable")
    status = call.tr.session().cursorStatus(kind == "global", *name);
  return typed(type, call.tr.bind(Cell::integer(status)), false);
}

constexpr FunctionDef kFunctions[] = {
    {"isnull", 2, 2, isnull},
    {"coalesce", 2, kAny, coalesce},
    {"nullif", 2, 2, nullif},
    {"iif", 3, 3, iif},
    {"isnumeric", 1, 1, isnumeric},
    {"db_name", 0, 1, dbName},
    {"db_id", 0, 1, dbId},
    {"newid", 0, 0, newid},
    {"host_name", 0, 0, clientName},
    {"app_name", 0, 0, clientName},
    {"error_number", 0, 0, errorNumber},
    {"error_severity", 0, 0, errorSeverity},
    {"error_state", 0, 0, errorState},
    {"error_line", 0, 0, errorLine},
    {"error_message", 0, 0, errorMessage},
    {"error_procedure", 0, 0, errorProcedure},
    {"cursor_status", 2, 2, cursorStatus},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_isnumeric", 1, isnumericFn},
};

}  // namespace

FunctionFamily systemFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
