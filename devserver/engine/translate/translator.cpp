// The translator's core: bound parameters, generated aliases, conversions and CAST, and how
// names find databases, schemas and tables; see translator.h. Expressions are translated in
// translate_expr.cpp and the files it names, queries in translate_select.cpp.

#include "engine/translate/translator.h"

#include <cmath>
#include <cstdio>

#include "engine/values/datetime.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"
#include "engine/values/variant.h"

namespace engine {
namespace {

using namespace translate;

std::string typeArgs(const DataType& t) {
  return std::to_string(static_cast<int>(t.id)) + ", " + std::to_string(t.length) + ", " +
         std::to_string(t.precision) + ", " + std::to_string(t.scale);
}


const char kHex[] = "0123456789ABCDEF";

std::string hexLiteral(const std::string& bytes) {
  std::string out = "X'";
  out.reserve(bytes.size() * 2 + 3);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out + "'";
}

// A value as SQL text that SQLite reads back as the same value and storage class: numbers
// printed from the value, text and blobs as hex, so nothing of the client's text is in it.
std::string literalSql(const Cell& value) {
  switch (value.kind) {
    case Cell::Kind::Null: return "NULL";
    case Cell::Kind::Int: return "(" + std::to_string(value.i) + ")";
    case Cell::Kind::Real: {
      if (std::isnan(value.d)) return "NULL";  // as sqlite3_bind_double stores a NaN
      if (std::isinf(value.d)) return value.d > 0 ? "(9e999)" : "(-9e999)";
      char text[40];
      std::snprintf(text, sizeof text, "(%.17g)", value.d);
      std::string out = text;
      // Keep it a REAL: 1e+20 and 3 would read back as an integer otherwise.
      if (out.find_first_of(".e") == std::string::npos) out.insert(out.size() - 1, ".0");
      return out;
    }
    case Cell::Kind::Text: return "CAST(" + hexLiteral(value.s) + " AS TEXT)";
    case Cell::Kind::Blob: return hexLiteral(value.s);
  }
  return "NULL";
}

// The styles CONVERT knows for a date or time written as a string.
bool validDateStyle(int style) {
  return (style >= 0 && style <= 14) || (style >= 20 && style <= 25) ||
         (style >= 100 && style <= 114) || style == 120 || style == 121 || style == 126 ||
         style == 127 || style == 130 || style == 131;
}

}  // namespace

namespace translate {

bool sameRepresentation(const DataType& from, const DataType& to) {
  Family f = types::family(from.id), g = types::family(to.id);
  if (f == Family::String && g == Family::String) {
    // Only lengths, padding and the code page differ; an implicit string conversion keeps the
    // value as it is. Text becomes xml only once it is checked.
    return (from.id == TypeId::Xml) == (to.id == TypeId::Xml);
  }
  if (f == Family::Integer && g == Family::Integer)
    return from.id == to.id || to.id == TypeId::BigInt;
  if ((f == Family::Real || f == Family::Integer || f == Family::Decimal) &&
      (g == Family::Real || g == Family::Decimal) && f != Family::Decimal) {
    return g == Family::Real;
  }
  return f == g && from.id == to.id;
}

}  // namespace translate

std::string collated(const std::string& sql) { return "(" + sql + ") COLLATE tsql_ci"; }

std::variant<tsql::Batch, tsql::SyntaxError> parseModule(const ObjectMeta& module) {
  tsql::ParseOptions options;
  options.quotedIdentifier = module.quotedIdentifier;
  return tsql::parseBatch(module.definition, options);
}

std::string ordered(const std::string& sql, const DataType& type) {
  if (types::isString(type.id)) return collated(sql);
  if (types::family(type.id) == types::Family::Decimal) return "(" + sql + ") COLLATE tsql_num";
  if (type.id == TypeId::DateTimeOffset) return "(" + sql + ") COLLATE " + datetime::kOffsetCollation;
  if (type.id == TypeId::SqlVariant) return "(" + sql + ") COLLATE " + variant::kCollation;
  return sql;
}

Translator::Translator(Catalog& catalog, SessionSnapshot session)
    : catalog_(catalog), session_(std::move(session)) {}

std::string Translator::bind(Cell value) {
  if (bindings_.size() >= kMaxBindings) return literalSql(value);
  bindings_.push_back(std::move(value));
  return "?" + std::to_string(bindings_.size());
}

std::string Translator::newAlias() { return "s" + std::to_string(++aliases_); }

std::string Translator::written(const tsql::QualifiedName& name) {
  std::string out;
  for (size_t i = 0; i < name.parts.size(); ++i) {
    if (i) out += '.';
    out += name.parts[i];
  }
  return out;
}

std::string Translator::convert(const Typed& e, const DataType& to, ConvertMode mode, int style) {
  if (e.nullLiteral) return "NULL";
  if (e.type.id == TypeId::Xml || to.id == TypeId::Xml) checkXmlConversion(e.type, to, mode);
  if (mode == ConvertMode::Implicit && sameRepresentation(e.type, to)) return e.sql;
  std::string sql = "tsql_conv(" + e.sql + ", " + std::to_string(static_cast<int>(mode)) + ", " +
                    typeArgs(e.type) + ", " + typeArgs(to) + ", " + std::to_string(style);
  // Text of another collation than the server's: the two collations follow.
  if (e.type.collation != 0 || to.collation != 0)
    sql += ", " + std::to_string(e.type.collation) + ", " + std::to_string(to.collation);
  return sql + ")";
}

std::string Translator::assign(const Typed& e, const ColumnMeta& column) {
  std::string converted = convert(e, column.type, ConvertMode::Assign);
  return column.trimmed ? "tsql_unpad(" + converted + ")" : converted;
}

Typed Translator::cast(const tsql::CastExpr& e, const Scope& scope) {
  Typed r;
  Typed a = expr(*e.value, scope);
  r.type = types::castTarget(e.type);
  if (r.type.id == TypeId::SysName) r.type = types::make(TypeId::NVarChar, 128);
  int style = 0;
  if (e.style) {
    const Expr& written = *e.style;
    const auto* unary = written.as<tsql::UnaryExpr>();
    bool negative = unary && unary->op == "-";
    style = negative ? -literalInt(*unary->operand) : literalInt(written);
  }
  if (types::family(a.type.id) == Family::DateTime && types::isString(r.type.id) &&
      !validDateStyle(style)) {
    fail(281, {std::to_string(style), types::name(a.type.id)});
  }
  r.sql = a.nullLiteral ? "NULL" : convert(a, r.type, e.tryConvert ? ConvertMode::Try : ConvertMode::Cast, style);
  r.nullable = a.nullable || e.tryConvert;
  return r;
}


namespace {

// The database part of a name as the server resolves it: "" for the current one, except that
// `#t` lives in tempdb.
std::optional<int64_t> findDatabaseOf(Catalog& catalog, const tsql::QualifiedName& name,
                                      int64_t current) {
  std::string db = name.database();
  if (db.empty()) {
    if (!name.object().empty() && name.object()[0] == '#') return kTempdbId;
    return current;
  }
  auto info = catalog.findDatabase(db);
  if (!info) return std::nullopt;
  return info->dbid;
}

}  // namespace

int64_t Translator::databaseOf(const tsql::QualifiedName& name) {
  auto dbid = findDatabaseOf(catalog_, name, session_.dbid);
  if (!dbid) fail(208, {written(name)});
  return *dbid;
}

std::optional<int64_t> Translator::schemaOf(const tsql::QualifiedName& name, int64_t dbid) {
  if (name.parts.size() < 2 || name.parts[name.parts.size() - 2].empty()) return kDboSchemaId;
  return catalog_.findSchema(dbid, name.parts[name.parts.size() - 2]);
}

int64_t Translator::existingSchema(const tsql::QualifiedName& name, int64_t dbid) {
  auto uid = schemaOf(name, dbid);
  if (!uid) fail(2760, {name.parts[name.parts.size() - 2]});
  return *uid;
}

std::optional<int64_t> Translator::databaseIfAny(const tsql::QualifiedName& name) {
  return findDatabaseOf(catalog_, name, session_.dbid);
}

namespace {

bool isTableVariable(const tsql::QualifiedName& name) {
  return name.parts.size() == 1 && !name.object().empty() && name.object()[0] == '@';
}

}  // namespace

tsql::QualifiedName Translator::tableName(const tsql::QualifiedName& name) const {
  if (!isTableVariable(name)) return name;
  const Variable* v = nullptr;
  if (session_.variables) {
    auto it = session_.variables->find(lower(name.object()));
    if (it != session_.variables->end()) v = &it->second;
  }
  if (!v || v->table.empty()) fail(1087, {name.object()});
  return tsql::QualifiedName{{v->table}};
}

std::optional<TableMeta> Translator::findUserTable(const tsql::QualifiedName& written) {
  const tsql::QualifiedName name = tableName(written);
  auto dbid = findDatabaseOf(catalog_, name, session_.dbid);
  if (!dbid) return std::nullopt;
  auto uid = schemaOf(name, *dbid);
  if (!uid) return std::nullopt;
  auto table = catalog_.findTable(*dbid, *uid, name.object());
  // Messages name a table variable as the batch wrote it.
  if (table && isTableVariable(written)) table->name = written.object();
  return table;
}

ResolvedTable Translator::userTable(const tsql::QualifiedName& name) {
  auto t = findUserTable(name);
  if (!t) fail(208, {written(name)});
  return {std::move(*t), written(name)};
}

}  // namespace engine
