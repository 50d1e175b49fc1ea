// Expression and query translation; see translator.h.

#include "engine/translator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/catalog_views.h"
#include "engine/collation.h"
#include "engine/cp936.h"
#include "engine/sql_error.h"
#include "engine/sql_functions.h"
#include "engine/text.h"
#include "engine/types.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::Expr;
using tsql::ExprKind;
using tsql::TypeId;
using types::Family;

bool eqCi(std::string_view a, std::string_view b) { return compareCi(a, b) == 0; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

DataType intType() { return types::make(TypeId::Int); }

std::string typeArgs(const DataType& t) {
  return std::to_string(static_cast<int>(t.id)) + ", " + std::to_string(t.length) + ", " +
         std::to_string(t.precision) + ", " + std::to_string(t.scale);
}

bool sameRepresentation(const DataType& from, const DataType& to) {
  Family f = types::family(from.id), g = types::family(to.id);
  if (f == Family::String && g == Family::String) {
    // Only lengths, padding and the code page differ; an implicit string conversion keeps the
    // value as it is.
    return true;
  }
  if (f == Family::Integer && g == Family::Integer)
    return from.id == to.id || to.id == TypeId::BigInt;
  if ((f == Family::Real || f == Family::Integer || f == Family::Decimal) &&
      (g == Family::Real || g == Family::Decimal) && f != Family::Decimal) {
    return g == Family::Real;
  }
  return f == g && from.id == to.id;
}

DataType stringResult(const DataType& a, const DataType& b) {
  bool unicode = types::isUnicode(a.id) || types::isUnicode(b.id);
  DataType r = types::make(unicode ? TypeId::NVarChar : TypeId::VarChar);
  if (a.length == -1 || b.length == -1 || types::isLob(a.id) || types::isLob(b.id)) {
    r.length = -1;
  } else {
    r.length = std::min(a.length + b.length, types::maxLength(r.id));
  }
  return r;
}

const char* compareOp(const std::string& op) {
  if (op == "!=" || op == "<>") return "<>";
  if (op == "!<") return ">=";
  if (op == "!>") return "<=";
  if (op == "=") return "=";
  if (op == "<") return "<";
  if (op == "<=") return "<=";
  if (op == ">") return ">";
  if (op == ">=") return ">=";
  fail(102, {op});
}

// Precision and scale of an operand as decimal arithmetic sees it.
std::pair<int, int> decimalShape(const Typed& t) {
  switch (t.type.id) {
    case TypeId::Bit: return {1, 0};
    case TypeId::TinyInt: return {3, 0};
    case TypeId::SmallInt: return {5, 0};
    case TypeId::Int: return {t.literalDigits ? t.literalDigits : 10, 0};
    case TypeId::BigInt: return {19, 0};
    case TypeId::Money: return {19, 4};
    case TypeId::SmallMoney: return {10, 4};
    default: return {t.type.precision ? t.type.precision : 18, t.type.scale};
  }
}

int literalInt(const Expr& e) {
  if (e.kind != ExprKind::Integer) return 0;
  return std::atoi(e.text.c_str());
}

}  // namespace

std::string collated(const std::string& sql) { return "(" + sql + ") COLLATE tsql_ci"; }

Translator::Translator(Catalog& catalog, const EvalContext& context)
    : catalog_(catalog), context_(context) {}

std::string Translator::bind(Cell value) {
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
  if (mode == ConvertMode::Implicit && sameRepresentation(e.type, to)) return e.sql;
  return "tsql_conv(" + e.sql + ", " + std::to_string(static_cast<int>(mode)) + ", " +
         typeArgs(e.type) + ", " + typeArgs(to) + ", " + std::to_string(style) + ")";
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
  auto dbid = findDatabaseOf(catalog_, name, context_.dbid);
  if (!dbid) fail(208, {written(name)});
  return *dbid;
}

std::optional<int64_t> Translator::schemaOf(const tsql::QualifiedName& name, int64_t dbid) {
  if (name.parts.size() < 2 || name.parts[name.parts.size() - 2].empty()) return kDboSchemaId;
  return catalog_.findSchema(dbid, name.parts[name.parts.size() - 2]);
}

std::optional<TableMeta> Translator::findUserTable(const tsql::QualifiedName& name) {
  auto dbid = findDatabaseOf(catalog_, name, context_.dbid);
  if (!dbid) return std::nullopt;
  auto uid = schemaOf(name, *dbid);
  if (!uid) return std::nullopt;
  return catalog_.findTable(*dbid, *uid, name.object());
}

ResolvedTable Translator::userTable(const tsql::QualifiedName& name) {
  auto t = findUserTable(name);
  if (!t) fail(208, {written(name)});
  return {std::move(*t), written(name)};
}

// ---- expressions ----

Typed Translator::variable(const std::string& name) {
  Typed t;
  std::string key = lower(name);
  if (key.rfind("@@", 0) == 0) {
    t.nullable = false;
    if (key == "@@version") {
      t.type = types::make(TypeId::NVarChar, 300);
      t.sql = bind(Cell::string(
          "Microsoft SQL Server 2008 R2 (SP3) - 10.50.6000.34 (X64) \n"
          "\tacctcheck-devserver: a stand-in that runs T-SQL on SQLite " SQLITE_VERSION "\n"));
    } else if (key == "@@spid") {
      t.type = types::make(TypeId::SmallInt);
      t.sql = bind(Cell::integer(context_.spid));
    } else if (key == "@@rowcount") {
      t.type = intType();
      t.sql = bind(Cell::integer(context_.rowCount));
    } else if (key == "@@trancount" || key == "@@error") {
      t.type = intType();
      t.sql = bind(Cell::integer(0));
    } else if (key == "@@servername") {
      t.type = types::make(TypeId::NVarChar, 128);
      t.sql = bind(Cell::string("ACCTCHECK"));
    } else {
      fail(137, {name});
    }
    return t;
  }
  if (!context_.variables) fail(137, {name});
  auto it = context_.variables->find(key);
  if (it == context_.variables->end()) fail(137, {name});
  t.type = it->second.type;
  t.sql = bind(it->second.value);
  return t;
}

Typed Translator::column(const tsql::QualifiedName& name, const Scope& scope) {
  const std::string& col = name.object();
  std::string qualifier = name.parts.size() >= 2 ? name.parts[name.parts.size() - 2] : "";
  bool qualifierSeen = false;
  for (const Scope* s = &scope; s; s = s->outer) {
    const SourceColumn* found = nullptr;
    for (const Source& src : s->sources) {
      if (!qualifier.empty() && !eqCi(src.exposed, qualifier)) continue;
      qualifierSeen = true;
      for (const SourceColumn& c : src.columns) {
        if (!eqCi(c.name, col)) continue;
        if (found) fail(209, {col});
        found = &c;
      }
    }
    if (found) {
      Typed t;
      t.sql = found->sql;
      t.type = found->type;
      t.nullable = found->nullable;
      t.name = col;
      return t;
    }
    if (qualifierSeen) break;
  }
  if (!qualifier.empty() && !qualifierSeen) fail(4104, {written(name)});
  fail(207, {col});
}

Typed Translator::arithmetic(const Expr& e, const Scope& scope) {
  Typed a = expr(*e.args[0], scope);
  Typed b = expr(*e.args[1], scope);
  Typed r;
  const std::string& op = e.op;
  bool aString = types::isString(a.type.id), bString = types::isString(b.type.id);
  if (a.nullLiteral || b.nullLiteral) {
    r.type = a.nullLiteral ? b.type : a.type;
    r.sql = "NULL";
    r.nullLiteral = a.nullLiteral && b.nullLiteral;
    return r;
  }
  if (op == "+" && aString && bString) {
    r.type = stringResult(a.type, b.type);
    r.sql = "(" + a.sql + " || " + b.sql + ")";
    return r;
  }
  DataType result = types::dominant(a.type, b.type);
  Family f = types::family(result.id);
  static const char* opNames[] = {"add", "subtract", "multiply", "divide", "modulo"};
  ArithOp code = op == "+"   ? ArithOp::Add
                 : op == "-" ? ArithOp::Subtract
                 : op == "*" ? ArithOp::Multiply
                 : op == "/" ? ArithOp::Divide
                 : op == "%" ? ArithOp::Modulo
                 : op == "&" ? ArithOp::BitAnd
                 : op == "|" ? ArithOp::BitOr
                             : ArithOp::BitXor;
  if (f == Family::String || f == Family::Binary || f == Family::Guid) {
    int index = std::min(static_cast<int>(code) - 1, 4);
    fail(8117, {types::name(result.id), opNames[index]});
  }
  if (f == Family::DateTime) {
    if (code != ArithOp::Add && code != ArithOp::Subtract) {
      fail(8117, {types::name(result.id), opNames[static_cast<int>(code) - 1]});
    }
    const Typed& date = types::family(a.type.id) == Family::DateTime ? a : b;
    const Typed& days = &date == &a ? b : a;
    std::string sign = code == ArithOp::Add ? " + " : " - ";
    r.type = result;
    r.sql = "strftime('%Y-%m-%d %H:%M:%f', julianday(" + date.sql + ")" + sign +
            convert(days, types::make(TypeId::Float), ConvertMode::Implicit) + ")";
    return r;
  }
  if (result.id == TypeId::Decimal || result.id == TypeId::Numeric) {
    auto [p1, s1] = decimalShape(a);
    auto [p2, s2] = decimalShape(b);
    int p = 0, sc = 0;
    switch (code) {
      case ArithOp::Multiply:
        p = p1 + p2 + 1;
        sc = s1 + s2;
        break;
      case ArithOp::Divide:
        sc = std::max(6, s1 + p2 + 1);
        p = p1 - s1 + s2 + sc;
        break;
      case ArithOp::Modulo:
        sc = std::max(s1, s2);
        p = std::min(p1 - s1, p2 - s2) + sc;
        break;
      default: sc = std::max(s1, s2); p = sc + std::max(p1 - s1, p2 - s2) + 1;
    }
    if (p > 38) {
      // The integral part keeps its digits; the scale gives way, down to 6.
      sc = std::max(std::min(sc, 6), sc - (p - 38));
      p = 38;
    }
    result.precision = p;
    result.scale = sc;
  }
  r.type = result;
  r.sql = "tsql_op(" + std::to_string(static_cast<int>(code)) + ", " +
          convert(a, result, ConvertMode::Implicit) + ", " +
          convert(b, result, ConvertMode::Implicit) + ", " +
          std::to_string(static_cast<int>(result.id)) + ")";
  return r;
}

std::string Translator::compare(const Typed& a, const std::string& op, const Typed& b) {
  const char* sqlOp = compareOp(op);
  if (types::isString(a.type.id) && types::isString(b.type.id)) {
    return "(" + a.sql + " " + sqlOp + " " + collated(b.sql) + ")";
  }
  DataType common = types::dominant(a.type, b.type);
  return "(" + convert(a, common, ConvertMode::Implicit) + " " + sqlOp + " " +
         convert(b, common, ConvertMode::Implicit) + ")";
}

Typed Translator::caseExpr(const Expr& e, const Scope& scope) {
  std::vector<Typed> thens;
  for (const auto& t : e.thens) thens.push_back(expr(*t, scope));
  std::optional<Typed> otherwise;
  if (e.elseExpr) otherwise = expr(*e.elseExpr, scope);
  DataType result;
  bool any = false;
  auto consider = [&](const Typed& t) {
    if (t.nullLiteral) return;
    result = any ? types::dominant(result, t.type) : t.type;
    any = true;
  };
  for (const Typed& t : thens) consider(t);
  if (otherwise) consider(*otherwise);
  if (!any) result = intType();
  std::optional<Typed> operand;
  if (e.operand) operand = expr(*e.operand, scope);
  Typed r;
  r.type = result;
  r.sql = "CASE";
  for (size_t i = 0; i < e.whens.size() && i < thens.size(); ++i) {
    std::string condition;
    if (operand) {
      condition = compare(*operand, "=", expr(*e.whens[i], scope));
    } else {
      condition = expr(*e.whens[i], scope).sql;
    }
    r.sql += " WHEN " + condition + " THEN " + convert(thens[i], result, ConvertMode::Implicit);
  }
  if (otherwise) r.sql += " ELSE " + convert(*otherwise, result, ConvertMode::Implicit);
  r.sql += " END";
  return r;
}

Typed Translator::function(const Expr& e, const Scope& scope) {
  std::string fn = lower(e.name.object());
  auto argc = [&](size_t lo, size_t hi) {
    if (e.args.size() < lo || e.args.size() > hi) {
      fail(174, {e.name.object(), std::to_string(lo)});
    }
  };
  auto arg = [&](size_t i) { return expr(*e.args[i], scope); };
  auto asString = [&](const Typed& t) -> Typed {
    if (types::isString(t.type.id)) return t;
    Typed s = t;
    s.type = types::make(TypeId::VarChar, 30);
    s.sql = convert(t, s.type, ConvertMode::Cast);
    return s;
  };
  Typed r;
  if (fn == "isnull") {
    argc(2, 2);
    Typed a = arg(0), b = arg(1);
    r.type = a.nullLiteral ? b.type : a.type;
    ConvertMode mode = types::isString(r.type.id) ? ConvertMode::Cast : ConvertMode::Implicit;
    r.sql = "ifnull(" + a.sql + ", " + convert(b, r.type, mode) + ")";
    r.nullable = b.nullable;
    return r;
  }
  if (fn == "coalesce") {
    if (e.args.size() < 2) fail(174, {"coalesce", "2"});
    std::vector<Typed> all;
    bool any = false;
    for (size_t i = 0; i < e.args.size(); ++i) {
      all.push_back(arg(i));
      if (all.back().nullLiteral) continue;
      r.type = any ? types::dominant(r.type, all.back().type) : all.back().type;
      any = true;
    }
    if (!any) r.type = intType();
    r.sql = "coalesce(";
    for (size_t i = 0; i < all.size(); ++i) {
      if (i) r.sql += ", ";
      r.sql += convert(all[i], r.type, ConvertMode::Implicit);
    }
    r.sql += ")";
    return r;
  }
  if (fn == "len") {
    argc(1, 1);
    r.type = intType();
    r.sql = "tsql_len(" + asString(arg(0)).sql + ")";
    return r;
  }
  if (fn == "datalength") {
    argc(1, 1);
    Typed a = arg(0);
    r.type = intType();
    int kind = types::isUnicode(a.type.id)  ? 1
               : types::isString(a.type.id) ? 0
                                            : types::storedLength(a.type);
    if (types::family(a.type.id) == Family::Decimal) kind = types::storedLength(a.type);
    r.sql = "tsql_datalength(" + a.sql + ", " + std::to_string(kind) + ")";
    return r;
  }
  if (fn == "upper" || fn == "lower" || fn == "ltrim" || fn == "rtrim") {
    argc(1, 1);
    Typed a = asString(arg(0));
    r.type = a.type;
    if (fn == "upper") r.sql = "upper(" + a.sql + ")";
    if (fn == "lower") r.sql = "tsql_lower(" + a.sql + ")";
    if (fn == "ltrim") r.sql = "ltrim(" + a.sql + ", ' ')";
    if (fn == "rtrim") r.sql = "rtrim(" + a.sql + ", ' ')";
    return r;
  }
  if (fn == "substring" || fn == "left" || fn == "right") {
    argc(fn == "substring" ? 3 : 2, fn == "substring" ? 3 : 2);
    Typed a = asString(arg(0));
    Typed start = arg(1);
    r.type = a.type;
    if (types::isLob(r.type.id))
      r.type = types::make(types::isUnicode(r.type.id) ? TypeId::NVarChar : TypeId::VarChar, -1);
    std::string startSql = convert(start, types::make(TypeId::BigInt), ConvertMode::Implicit);
    if (fn == "substring") {
      std::string length = convert(arg(2), types::make(TypeId::BigInt), ConvertMode::Implicit);
      r.sql = "tsql_substring(" + a.sql + ", " + startSql + ", " + length + ")";
    } else if (fn == "left") {
      r.sql = "tsql_substring(" + a.sql + ", 1, " + startSql + ")";
    } else {
      r.sql = "(CASE WHEN " + startSql + " <= 0 THEN '' ELSE substr(" + a.sql + ", -(" + startSql +
              ")) END)";
    }
    return r;
  }
  if (fn == "max" || fn == "min") {
    argc(1, 1);
    Typed a = arg(0);
    r.type = a.type;
    std::string inner = types::isString(a.type.id) ? collated(a.sql) : a.sql;
    r.sql = fn + "(" + std::string(e.distinct ? "DISTINCT " : "") + inner + ")";
    return r;
  }
  if (fn == "count" || fn == "count_big") {
    argc(1, 1);
    r.type = types::make(fn == "count" ? TypeId::Int : TypeId::BigInt);
    r.nullable = false;
    if (e.args[0]->kind == ExprKind::Star) {
      r.sql = "count(*)";
      return r;
    }
    Typed a = arg(0);
    std::string inner = types::isString(a.type.id) ? collated(a.sql) : a.sql;
    r.sql = "count(" + std::string(e.distinct ? "DISTINCT " : "") + inner + ")";
    return r;
  }
  if (fn == "sum" || fn == "avg") {
    argc(1, 1);
    Typed a = arg(0);
    Family f = types::family(a.type.id);
    if (f != Family::Integer && f != Family::Real && f != Family::Decimal) {
      fail(8117, {types::name(a.type.id), fn == "sum" ? "sum" : "avg"});
    }
    std::string distinct = e.distinct ? "DISTINCT " : "";
    if (f == Family::Integer) {
      r.type = types::make(a.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
      r.sql = fn == "sum" ? "sum(" + distinct + a.sql + ")"
                          : "CAST(avg(" + distinct + a.sql + ") AS INTEGER)";
    } else if (f == Family::Real) {
      r.type = types::make(TypeId::Float);
      r.sql = fn + "(" + distinct + a.sql + ")";
    } else {
      r.type = a.type;
      if (a.type.id == TypeId::Decimal || a.type.id == TypeId::Numeric) {
        r.type.precision = 38;
        if (fn == "avg") r.type.scale = std::max(6, a.type.scale);
      } else if (a.type.id == TypeId::SmallMoney) {
        r.type = types::declared(types::make(TypeId::Money));
      }
      r.sql = fn + "(" + distinct + a.sql + ")";
    }
    return r;
  }
  if (fn == "abs") {
    argc(1, 1);
    Typed a = arg(0);
    r.type = a.type;
    r.sql = "abs(" + a.sql + ")";
    return r;
  }
  if (fn == "db_name") {
    argc(0, 1);
    r.type = types::make(TypeId::NVarChar, 128);
    if (e.args.empty()) {
      r.sql = bind(Cell::string(context_.dbName));
    } else {
      r.sql = "(SELECT name FROM main.dbs WHERE dbid = " +
              convert(arg(0), intType(), ConvertMode::Implicit) + ")";
    }
    return r;
  }
  if (fn == "db_id") {
    argc(0, 1);
    r.type = types::make(TypeId::SmallInt);
    if (e.args.empty()) {
      r.sql = bind(Cell::integer(context_.dbid));
    } else {
      r.sql = "(SELECT dbid FROM main.dbs WHERE name = " + collated(asString(arg(0)).sql) + ")";
    }
    return r;
  }
  if (fn == "getdate" || fn == "current_timestamp") {
    argc(0, 0);
    r.type = types::make(TypeId::DateTime);
    r.nullable = false;
    r.sql = "tsql_getdate()";
    return r;
  }
  fail(195, {e.name.object()});
}

Typed Translator::expr(const Expr& e, const Scope& scope) {
  Typed r;
  switch (e.kind) {
    case ExprKind::Null:
      r.sql = "NULL";
      r.type = intType();
      r.nullLiteral = true;
      return r;
    case ExprKind::Integer: {
      r.nullable = false;
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(e.text.c_str(), &end, 10);
      if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
        r.type = intType();
        r.literalDigits = static_cast<int>(std::to_string(v < 0 ? -v : v).size());
        r.sql = bind(Cell::integer(v));
      } else {
        int digits = static_cast<int>(std::min<size_t>(e.text.size(), 38));
        r.type = types::make(TypeId::Numeric, 0, digits, 0);
        r.sql = errno == 0 ? bind(Cell::integer(v))
                           : bind(Cell::real(std::strtod(e.text.c_str(), nullptr)));
      }
      return r;
    }
    case ExprKind::Number: {
      r.nullable = false;
      size_t point = e.text.find('.');
      int scale = point == std::string::npos ? 0 : static_cast<int>(e.text.size() - point - 1);
      std::string whole = e.text.substr(0, point);
      while (!whole.empty() && (whole[0] == '0' || whole[0] == '+' || whole[0] == '-')) {
        whole.erase(0, 1);
      }
      int precision = std::max(1, static_cast<int>(whole.size()) + scale);
      r.type = types::make(TypeId::Numeric, 0, std::min(38, precision), scale);
      r.sql = bind(Cell::real(std::strtod(e.text.c_str(), nullptr)));
      return r;
    }
    case ExprKind::Float:
      r.nullable = false;
      r.type = types::make(TypeId::Float);
      r.sql = bind(Cell::real(std::strtod(e.text.c_str(), nullptr)));
      return r;
    case ExprKind::String:
      r.nullable = false;
      r.type =
          types::make(TypeId::VarChar, std::max<int>(1, static_cast<int>(cp936::length(e.text))));
      r.sql = bind(Cell::string(cp936::toRepertoire(e.text)));
      return r;
    case ExprKind::NString:
      r.nullable = false;
      r.type = types::make(TypeId::NVarChar,
                           std::max<int>(1, static_cast<int>(text::utf16Length(e.text))));
      r.sql = bind(Cell::string(e.text));
      return r;
    case ExprKind::Binary: {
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
    case ExprKind::Column: return column(e.name, scope);
    case ExprKind::Variable: return variable(e.text);
    case ExprKind::Unary: {
      Typed a = expr(*e.args[0], scope);
      if (e.op == "+") return a;
      r.type = a.type;
      if (types::isString(a.type.id)) r.type = intType();
      std::string operand = convert(a, r.type, ConvertMode::Implicit);
      if (e.op == "~") {
        r.sql = "(~" + operand + ")";
      } else {
        r.sql =
            "tsql_op(2, 0, " + operand + ", " + std::to_string(static_cast<int>(r.type.id)) + ")";
      }
      return r;
    }
    case ExprKind::Binary_: return arithmetic(e, scope);
    case ExprKind::Compare:
      r.type = types::make(TypeId::Bit);
      r.sql = compare(expr(*e.args[0], scope), e.op, expr(*e.args[1], scope));
      return r;
    case ExprKind::And:
    case ExprKind::Or:
      r.type = types::make(TypeId::Bit);
      r.sql = "(" + expr(*e.args[0], scope).sql + (e.kind == ExprKind::And ? " AND " : " OR ") +
              expr(*e.args[1], scope).sql + ")";
      return r;
    case ExprKind::Not:
      r.type = types::make(TypeId::Bit);
      r.sql = "(NOT " + expr(*e.args[0], scope).sql + ")";
      return r;
    case ExprKind::IsNull:
      r.type = types::make(TypeId::Bit);
      r.sql = "(" + expr(*e.args[0], scope).sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      return r;
    case ExprKind::Like: {
      r.type = types::make(TypeId::Bit);
      r.sql = "tsql_like(" + expr(*e.args[0], scope).sql + ", " + expr(*e.args[1], scope).sql;
      if (e.args.size() > 2) r.sql += ", " + expr(*e.args[2], scope).sql;
      r.sql += ")";
      if (e.negated) r.sql = "(NOT " + r.sql + ")";
      return r;
    }
    case ExprKind::Between: {
      r.type = types::make(TypeId::Bit);
      Typed a = expr(*e.args[0], scope);
      r.sql = "(" + compare(a, ">=", expr(*e.args[1], scope)) + " AND " +
              compare(a, "<=", expr(*e.args[2], scope)) + ")";
      if (e.negated) r.sql = "(NOT " + r.sql + ")";
      return r;
    }
    case ExprKind::InList: {
      r.type = types::make(TypeId::Bit);
      Typed a = expr(*e.args[0], scope);
      std::vector<Typed> items;
      DataType common = a.type;
      for (size_t i = 1; i < e.args.size(); ++i) {
        items.push_back(expr(*e.args[i], scope));
        if (!items.back().nullLiteral) common = types::dominant(common, items.back().type);
      }
      bool strings = types::isString(common.id);
      r.sql = "(" + (strings ? collated(a.sql) : convert(a, common, ConvertMode::Implicit)) +
              (e.negated ? " NOT IN (" : " IN (");
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) r.sql += ", ";
        r.sql += strings ? items[i].sql : convert(items[i], common, ConvertMode::Implicit);
      }
      r.sql += "))";
      return r;
    }
    case ExprKind::InSubquery: {
      r.type = types::make(TypeId::Bit);
      Typed a = expr(*e.args[0], scope);
      TranslatedSelect sub = select(*e.subquery, &scope);
      if (sub.columns.size() != 1) fail(116);
      DataType inner = sub.columns[0].type;
      std::string left, right;
      if (types::isString(a.type.id) && types::isString(inner.id)) {
        left = collated(a.sql);
        right = sub.sql;
      } else {
        DataType common = types::dominant(a.type, inner);
        left = convert(a, common, ConvertMode::Implicit);
        std::string q = newAlias();
        Typed column;
        column.sql = q + ".c1";
        column.type = inner;
        right = "SELECT " + convert(column, common, ConvertMode::Implicit) + " FROM (" + sub.sql +
                ") AS " + q;
      }
      r.sql = "(" + left + (e.negated ? " NOT IN (" : " IN (") + right + "))";
      return r;
    }
    case ExprKind::Exists:
      r.type = types::make(TypeId::Bit);
      r.sql = std::string(e.negated ? "(NOT EXISTS (" : "(EXISTS (") +
              select(*e.subquery, &scope).sql + "))";
      return r;
    case ExprKind::Subquery: {
      TranslatedSelect sub = select(*e.subquery, &scope);
      if (sub.columns.size() != 1) fail(116);
      r.type = sub.columns[0].type;
      r.sql = "(" + sub.sql + ")";
      return r;
    }
    case ExprKind::Case: return caseExpr(e, scope);
    case ExprKind::Cast: {
      Typed a = expr(*e.args[0], scope);
      r.type = types::castTarget(e.type);
      if (r.type.id == TypeId::SysName) r.type = types::make(TypeId::NVarChar, 128);
      int style = e.args.size() > 1 ? literalInt(*e.args[1]) : 0;
      r.sql = a.nullLiteral ? "NULL" : convert(a, r.type, ConvertMode::Cast, style);
      r.nullable = a.nullable;
      return r;
    }
    case ExprKind::Function: return function(e, scope);
    case ExprKind::Star: fail(102, {"*"});
  }
  fail(102, {e.text});
}

// ---- queries ----

void Translator::tableRef(const tsql::TableRef& ref, Scope& scope, std::string& sql) {
  using Kind = tsql::TableRef::Kind;
  if (ref.kind == Kind::Join) {
    tableRef(*ref.left, scope, sql);
    std::string right;
    tableRef(*ref.right, scope, right);
    switch (ref.joinType) {
      case tsql::JoinType::Inner: sql += " JOIN "; break;
      case tsql::JoinType::Left: sql += " LEFT JOIN "; break;
      case tsql::JoinType::Right: sql += " RIGHT JOIN "; break;
      case tsql::JoinType::Full: sql += " FULL JOIN "; break;
      case tsql::JoinType::Cross: sql += " CROSS JOIN "; break;
    }
    sql += right;
    if (ref.on)
      sql += " ON " + expr(*ref.on, scope).sql;
    else if (ref.joinType != tsql::JoinType::Cross)
      sql += " ON 1";
    return;
  }
  Source source;
  std::string alias = newAlias();
  if (ref.kind == Kind::Derived) {
    TranslatedSelect inner = select(*ref.derived, scope.outer);
    source.exposed = ref.alias;
    for (size_t i = 0; i < inner.columns.size(); ++i) {
      source.columns.push_back({inner.columns[i].name, inner.columns[i].type,
                                inner.columns[i].nullable, alias + ".c" + std::to_string(i + 1)});
    }
    sql += "(" + inner.sql + ") AS " + alias;
  } else {
    const tsql::QualifiedName& name = ref.name;
    source.exposed = ref.alias.empty() ? name.object() : ref.alias;
    int64_t dbid = databaseOf(name);
    std::string schema = name.parts.size() >= 2 ? name.parts[name.parts.size() - 2] : "";
    std::optional<CatalogView> view;
    if (schema.empty() || eqCi(schema, "dbo") || eqCi(schema, "sys")) {
      view = catalogView(name.object(), dbid);
    }
    if (view) {
      for (size_t i = 0; i < view->columns.size(); ++i) {
        source.columns.push_back({view->columns[i].name, view->columns[i].type,
                                  view->columns[i].nullable, alias + ".v" + std::to_string(i + 1)});
      }
      sql += "(" + view->sql + ") AS " + alias;
    } else {
      auto uid = schemaOf(name, dbid);
      auto table = uid ? catalog_.findTable(dbid, *uid, name.object()) : std::nullopt;
      if (!table) fail(208, {written(name)});
      source.addColumnsOf(*table, alias);
      sql += table->sqlName() + " AS " + alias;
    }
  }
  scope.sources.push_back(std::move(source));
}

void Source::addColumnsOf(const TableMeta& table, const std::string& alias) {
  for (const ColumnMeta& c : table.columns) {
    columns.push_back({c.name, types::exprType(c.type), c.nullable,
                       alias + "." + TableMeta::columnSql(c.colid)});
  }
}

std::string Translator::orderBy(const std::vector<tsql::OrderItem>& items, const Scope* scope,
                                const std::vector<ColumnInfo>& columns,
                                const std::vector<std::string>& itemSql) {
  std::string sql;
  for (const tsql::OrderItem& item : items) {
    sql += sql.empty() ? " ORDER BY " : ", ";
    const Expr& e = *item.expr;
    int position = -1;
    if (e.kind == ExprKind::Integer) {
      position = literalInt(e) - 1;
      if (position < 0 || position >= static_cast<int>(columns.size())) {
        fail(108, {e.text});
      }
    } else if (e.kind == ExprKind::Column && e.name.parts.size() == 1) {
      for (size_t i = 0; i < columns.size(); ++i) {
        if (eqCi(columns[i].name, e.name.object())) {
          position = static_cast<int>(i);
          break;
        }
      }
    }
    if (position >= 0) {
      sql += itemSql.empty() ? "c" + std::to_string(position + 1) : itemSql[position];
    } else {
      if (!scope) fail(104);
      Typed t = expr(e, *scope);
      sql += types::isString(t.type.id) ? collated(t.sql) : t.sql;
    }
    if (item.descending) sql += " DESC";
  }
  return sql;
}

TranslatedSelect Translator::simpleSelect(const tsql::Select& s, const Scope* outer,
                                          bool withOrder) {
  Scope scope;
  scope.outer = outer;
  std::string from;
  for (const auto& ref : s.from) {
    if (!from.empty()) from += ", ";
    tableRef(*ref, scope, from);
  }
  TranslatedSelect out;
  std::vector<std::string> itemSql;
  auto addColumn = [&](const std::string& name, const DataType& type, bool nullable,
                       const std::string& sql) {
    std::string expression = types::isString(type.id) ? collated(sql) : sql;
    itemSql.push_back(expression);
    out.columns.push_back({name, type, nullable});
  };
  for (const tsql::SelectItem& item : s.items) {
    if (item.star) {
      bool matched = false;
      for (const Source& src : scope.sources) {
        if (!item.starQualifier.empty() && !eqCi(src.exposed, item.starQualifier)) continue;
        matched = true;
        for (const SourceColumn& c : src.columns) addColumn(c.name, c.type, c.nullable, c.sql);
      }
      if (scope.sources.empty()) fail(263);
      if (!matched) fail(107, {item.starQualifier});
      continue;
    }
    Typed t = expr(*item.expr, scope);
    if (t.nullLiteral) t.sql = "NULL";
    addColumn(item.alias.empty() ? t.name : item.alias, t.type, t.nullable || t.nullLiteral, t.sql);
  }
  std::string sql = s.distinct ? "SELECT DISTINCT " : "SELECT ";
  for (size_t i = 0; i < itemSql.size(); ++i) {
    if (i) sql += ", ";
    sql += itemSql[i] + " AS c" + std::to_string(i + 1);
  }
  if (!from.empty()) sql += " FROM " + from;
  if (s.where) sql += " WHERE " + expr(*s.where, scope).sql;
  for (size_t i = 0; i < s.groupBy.size(); ++i) {
    sql += i ? ", " : " GROUP BY ";
    Typed g = expr(*s.groupBy[i], scope);
    sql += types::isString(g.type.id) ? collated(g.sql) : g.sql;
  }
  if (s.having) sql += " HAVING " + expr(*s.having, scope).sql;
  if (withOrder) {
    sql += orderBy(s.orderBy, &scope, out.columns, itemSql);
    if (s.top) {
      Typed top = expr(*s.top, scope);
      std::string n = convert(top, types::make(TypeId::BigInt), ConvertMode::Implicit);
      sql += " LIMIT " + n;  // TOP n PERCENT is taken as TOP n
    }
  }
  out.sql = std::move(sql);
  return out;
}

TranslatedSelect Translator::select(const tsql::Select& s, const Scope* outer) {
  if (s.unions.empty()) return simpleSelect(s, outer, true);
  TranslatedSelect head = simpleSelect(s, outer, false);
  const std::vector<tsql::OrderItem>* order = s.orderBy.empty() ? nullptr : &s.orderBy;
  std::string sql = head.sql;
  for (const auto& [all, member] : s.unions) {
    TranslatedSelect next = simpleSelect(*member, outer, false);
    if (next.columns.size() != head.columns.size()) {
      fail(205);
    }
    for (size_t i = 0; i < head.columns.size(); ++i) {
      head.columns[i].type = types::dominant(head.columns[i].type, next.columns[i].type);
      head.columns[i].nullable = head.columns[i].nullable || next.columns[i].nullable;
    }
    sql += all ? " UNION ALL " : " UNION ";
    sql += next.sql;
    if (!member->orderBy.empty()) order = &member->orderBy;
  }
  if (order) sql += orderBy(*order, nullptr, head.columns, {});
  head.sql = std::move(sql);
  return head;
}

}  // namespace engine
