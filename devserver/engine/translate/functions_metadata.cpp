// Functions about the catalog and the server: OBJECT_ID, OBJECT_NAME, COL_LENGTH,
// SCHEMA_NAME, USER_NAME, SUSER_SNAME, HAS_DBACCESS, SERVERPROPERTY, FULLTEXTSERVICEPROPERTY,
// SCOPE_IDENTITY, the text pointers' TEXTPTR and TEXTVALID, and SQL_VARIANT_PROPERTY. A name given to OBJECT_ID or COL_LENGTH must be known when the statement
// is translated (a literal or a variable), as it nearly always is; it is resolved then.

#include <sqlite3.h>

#include <optional>

#include "engine/values/collation.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/sql_error.h"
#include "engine/values/text_pointer.h"
#include "engine/values/types.h"
#include "engine/values/variant.h"

namespace engine {
namespace {

using tsql::TypeId;

// The text of a literal or variable argument; nullopt for NULL.
std::optional<std::string> constantText(const FunctionCall& call, size_t i) {
  const tsql::Expr& e = *call.e.args[i];
  if (const std::string* text = translate::stringLiteral(e)) return *text;
  const auto* literal = e.as<tsql::LiteralExpr>();
  if (literal && literal->kind == tsql::LiteralExpr::Kind::Null) return std::nullopt;
  const auto* variable = e.as<tsql::VariableExpr>();
  if (variable && call.tr.session().variables) {
    std::string key = variable->name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = call.tr.session().variables->find(key);
    if (it != call.tr.session().variables->end()) {
      if (it->second.value.kind == Cell::Kind::Null) return std::nullopt;
      return toText(it->second.value, it->second.type);
    }
  }
  fail(50000, {"The name given to " + call.e.name.object() +
               " must be a literal or a variable on this server."});
}

// "[db].[dbo].[t]", "dbo.t", "db..t": the parts, brackets and quotes removed.
std::vector<std::string> nameParts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      for (++i; i < text.size(); ++i) {
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) {
            parts.back() += close;
            ++i;
            continue;
          }
          break;
        }
        parts.back() += text[i];
      }
    } else if (c == '.') {
      parts.emplace_back();
    } else if (c != ' ' || !parts.back().empty()) {
      parts.back() += c;
    }
  }
  while (!parts.empty() && !parts.back().empty() && parts.back().back() == ' ') parts.back().pop_back();
  return parts;
}

std::optional<ObjectMeta> resolveObject(const FunctionCall& call, const std::string& text) {
  std::vector<std::string> parts = nameParts(text);
  if (parts.size() > 3 || parts.back().empty()) return std::nullopt;
  tsql::QualifiedName name;
  name.parts = parts;
  auto dbid = call.tr.databaseIfAny(name);
  if (!dbid) return std::nullopt;
  auto uid = call.tr.schemaOf(name, *dbid);
  if (!uid) return std::nullopt;
  return call.tr.catalog().findObject(*dbid, *uid, name.object());
}

Typed objectId(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  std::optional<std::string> text = constantText(call, 0);
  std::optional<ObjectMeta> o = text ? resolveObject(call, *text) : std::nullopt;
  if (o && call.argCount() == 2) {
    std::optional<std::string> kind = constantText(call, 1);
    std::string want = kind.value_or("");
    while (!want.empty() && want.back() == ' ') want.pop_back();
    if (compareCi(want, o->xtype) != 0) o.reset();
  }
  r.sql = o ? call.tr.bind(Cell::integer(o->id)) : "NULL";
  return r;
}

Typed objectName(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::NVarChar, 128);
  std::string id = call.tr.convert(call.arg(0), types::make(TypeId::Int), ConvertMode::Implicit);
  if (call.argCount() == 2) {
    std::string db = call.tr.convert(call.arg(1), types::make(TypeId::Int), ConvertMode::Implicit);
    r.sql = "(SELECT name FROM main.objs WHERE id = " + id + " AND dbid = " + db +
            " UNION ALL SELECT name FROM tdb.objs WHERE id = " + id + " AND dbid = " + db + ")";
  } else {
    int64_t dbid = call.tr.session().dbid;
    r.sql = std::string("(SELECT name FROM ") + Catalog::schemaOf(dbid) + ".objs WHERE id = " + id +
            " AND dbid = " + std::to_string(dbid) + ")";
  }
  return r;
}

Typed colLength(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::SmallInt);
  std::optional<std::string> text = constantText(call, 0);
  std::optional<ObjectMeta> o = text ? resolveObject(call, *text) : std::nullopt;
  if (!o || (o->xtype != "U" && o->xtype != "V")) {
    r.sql = "NULL";
    return r;
  }
  r.sql = std::string("(SELECT length FROM ") + Catalog::schemaOf(o->dbid) + ".cols WHERE dbid = " +
          std::to_string(o->dbid) + " AND id = " + std::to_string(o->id) + " AND name = " +
          call.stringArg(1).sql + ")";
  return r;
}

Typed schemaName(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::NVarChar, 128);
  int64_t dbid = call.tr.session().dbid;
  if (call.argCount() == 0) {
    r.sql = call.tr.bind(Cell::string("dbo"));
  } else {
    r.sql = Catalog::schemaNameSql(dbid, "(" + call.tr.convert(call.arg(0), types::make(TypeId::Int),
                                                               ConvertMode::Implicit) + ")");
  }
  return r;
}

// The one login is sa, and it is dbo in every database.
Typed userName(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::NVarChar, 128);
  if (call.argCount() == 1) {
    r.sql = "(CASE " + call.tr.convert(call.arg(0), types::make(TypeId::Int), ConvertMode::Implicit) +
            " WHEN 1 THEN 'dbo' END)";
  } else {
    r.sql = call.tr.bind(Cell::string("dbo"));
  }
  return r;
}

// SUSER_SNAME(), SUSER_NAME() and SYSTEM_USER: the session's login; with an argument (a SID or
// a login id), sa's for sa's (0x01 or 1) and NULL for any other.
Typed loginName(const FunctionCall& call) {
  const ClientFacts* client = call.tr.session().client;
  std::string name = client ? client->loginName : "sa";
  std::string bound = call.tr.bind(Cell::string(name));
  if (call.argCount() == 0) return typed(types::make(TypeId::NVarChar, 128), bound, false);
  Typed a = call.arg(0);
  std::string test = types::family(a.type.id) == types::Family::Binary ? "CAST(" + a.sql + " AS BLOB) = x'01'"
                                                                         : a.sql + " = 1";
  return typed(types::make(TypeId::NVarChar, 128), "(CASE WHEN " + test + " THEN " + bound + " END)");
}

Typed hasDbAccess(const FunctionCall& call) {
  return typed(types::make(TypeId::Int),
               "(SELECT 1 FROM main.dbs WHERE name = " + collated(call.stringArg(0).sql) + ")");
}

// What a client asks of the server. Values are nvarchar here (SQL Server: sql_variant).
Typed serverProperty(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::NVarChar, 128);
  std::optional<std::string> name = constantText(call, 0);
  static const std::pair<const char*, const char*> kProperties[] = {
      {"ProductVersion", "15.0.2000.5"},     {"ProductMajorVersion", "15"},
      {"ProductLevel", "RTM"},               {"Edition", "Developer Edition (64-bit)"},
      {"EngineEdition", "3"},                {"ServerName", "ACCTCHECK"},
      {"MachineName", "ACCTCHECK"},          {"Collation", "Chinese_PRC_CI_AS"},
      {"IsFullTextInstalled", "0"},          {"IsIntegratedSecurityOnly", "0"},
      {"IsSingleUser", "0"},                 {"IsClustered", "0"},
      {"IsHadrEnabled", "0"},                {"LCID", "2052"},
      {"SqlCharSet", "1"},                   {"SqlCharSetName", "cp936"},
  };
  r.sql = "NULL";
  for (const auto& [key, value] : kProperties) {
    if (name && compareCi(*name, key) == 0) r.sql = call.tr.bind(Cell::string(value));
  }
  return r;
}

// Full-text search is not installed: management-tool scripts test this before enabling it.
Typed fullTextServiceProperty(const FunctionCall& call) {
  return typed(types::make(TypeId::Int), call.tr.bind(Cell::integer(0)));
}

// SCOPE_IDENTITY(): this server fires no triggers, so the session's last identity is the scope's.
Typed scopeIdentity(const FunctionCall& call) {
  const auto& last = call.tr.session().lastIdentity;
  return typed(types::make(TypeId::Numeric, 0, 38, 0), last ? call.tr.bind(Cell::integer(*last)) : "NULL");
}

Typed textPtr(const FunctionCall& call) { return call.tr.textPointer(*call.e.args[0], call.scope); }

// TEXTVALID('table.column', pointer): 1 while the pointer names a row of that column's table.
Typed textValid(const FunctionCall& call) {
  Typed r = typed(types::make(TypeId::Int), "0");
  std::optional<std::string> text = constantText(call, 0);
  std::vector<std::string> parts = text ? nameParts(*text) : std::vector<std::string>{};
  if (parts.size() < 2 || parts.size() > 4) return r;
  tsql::QualifiedName name;
  name.parts.assign(parts.begin(), parts.end() - 1);
  std::optional<TableMeta> table = call.tr.findUserTable(name);
  const ColumnMeta* column = table ? table->column(parts.back()) : nullptr;
  if (!column || !types::isLob(column->type.id) || !table->stored) return r;
  std::string pointer = call.tr.convert(call.arg(1), types::make(TypeId::VarBinary, 16), ConvertMode::Implicit);
  r.sql = "coalesce((SELECT 1 FROM " + table->sqlName() + " WHERE rowid = tsql_textptr_rowid(" + pointer + ", " +
          std::to_string(table->dbid) + ", " + std::to_string(table->id) + ", " + std::to_string(column->colid) +
          ")), 0)";
  return r;
}

// tsql_textptr(dbid, object id, colid, rowid): the text pointer of that row's column.
void textPtrFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[3]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string bytes = encodeTextPointer({sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]),
                                         sqlite3_value_int(argv[2]), sqlite3_value_int64(argv[3])});
  sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// tsql_textptr_rowid(pointer, dbid, object id, colid): the rowid a pointer names when it is
// one of that column's; else NULL.
void textPtrRowidFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view bytes(static_cast<const char*>(sqlite3_value_blob(argv[0])),
                         static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  std::optional<TextPointer> p = decodeTextPointer(bytes);
  if (!p || p->dbid != sqlite3_value_int64(argv[1]) || p->objectId != sqlite3_value_int64(argv[2]) ||
      p->colid != sqlite3_value_int(argv[3]))
    return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, p->rowid);
}

// SQL_VARIANT_PROPERTY(value, property): the value as a sql_variant, the property's name as text.
Typed variantProperty(const FunctionCall& call) {
  std::string value = call.tr.convert(call.arg(0), types::make(TypeId::SqlVariant), ConvertMode::Implicit);
  return typed(types::make(TypeId::SqlVariant), "tsql_variant_property(" + value + ", " + call.stringArg(1).sql + ")");
}

// tsql_variant_property(stored variant, property name)
void variantPropertyFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  auto text = [](sqlite3_value* v) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
  };
  Cell c = variant::property(Cell::string(std::string(text(argv[0]))), text(argv[1]));
  if (c.kind == Cell::Kind::Null) return sqlite3_result_null(ctx);
  sqlite3_result_text64(ctx, c.s.data(), c.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_variant_property", 2, variantPropertyFn},
    {"tsql_textptr", 4, textPtrFn},
    {"tsql_textptr_rowid", 4, textPtrRowidFn},
};

constexpr FunctionDef kFunctions[] = {
    {"object_id", 1, 2, objectId},
    {"object_name", 1, 2, objectName},
    {"col_length", 2, 2, colLength},
    {"schema_name", 0, 1, schemaName},
    {"user_name", 0, 1, userName},
    {"suser_sname", 0, 1, loginName},
    {"suser_name", 0, 1, loginName},
    {"system_user", 0, 0, loginName},
    {"has_dbaccess", 1, 1, hasDbAccess},
    {"serverproperty", 1, 1, serverProperty},
    {"fulltextserviceproperty", 1, 1, fullTextServiceProperty},
    {"scope_identity", 0, 0, scopeIdentity},
    {"textptr", 1, 1, textPtr},
    {"textvalid", 2, 2, textValid},
    {"sql_variant_property", 2, 2, variantProperty},
};

}  // namespace

FunctionFamily metadataFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
