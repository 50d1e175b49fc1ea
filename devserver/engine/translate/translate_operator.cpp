// Operators and predicates: unary and binary arithmetic with SQL Server's result types
// (decimal precision and scale, string concatenation, date plus days), comparisons under the
// server collation, AND/OR/NOT, IS NULL, LIKE, BETWEEN and IN lists. Checked arithmetic runs
// in the engine's SQL function tsql_op.

#include "engine/translate/translator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/values/cp936.h"
#include "engine/values/sql_error.h"
#include "engine/translate/sql_functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using namespace translate;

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

// parts[lo, hi) joined by `op`, halves first, each pair in parentheses.
void joinBalanced(std::string& out, const std::vector<std::string>& parts, size_t lo, size_t hi,
                  const char* op) {
  if (hi - lo == 1) {
    out += parts[lo];
    return;
  }
  size_t mid = lo + (hi - lo) / 2;
  out += '(';
  joinBalanced(out, parts, lo, mid, op);
  out += op;
  joinBalanced(out, parts, mid, hi, op);
  out += ')';
}

// tsql_op's result arguments: type id, precision and scale.
std::string resultArgs(const DataType& t) {
  int precision = t.id == TypeId::Money ? 19 : t.id == TypeId::SmallMoney ? 10 : t.precision;
  return std::to_string(static_cast<int>(t.id)) + ", " + std::to_string(precision) + ", " +
         std::to_string(types::scaleOf(t));
}

// Integers and decimals enter decimal arithmetic as they are, so that a product or quotient is
// brought to the result's scale once, from its exact value.
bool exactOperand(const Typed& t, const DataType& result) {
  Family from = types::family(t.type.id);
  return types::family(result.id) == Family::Decimal &&
         (from == Family::Integer || from == Family::Decimal);
}

bool integerType(TypeId id) {
  return id == TypeId::TinyInt || id == TypeId::SmallInt || id == TypeId::Int || id == TypeId::BigInt;
}

// + - * of two integers is SQLite's own, exact in 64 bits: only the result's range needs a
// look (tsql_int_range; SQLite turns a 64-bit overflow into a float, which the look refuses).
// Division is not: SQLite gives NULL for a zero divisor where T-SQL raises 8134.
const char* nativeIntegerOperator(ArithOp code, const Typed& a, const Typed& b, const DataType& result) {
  if (!integerType(a.type.id) || !integerType(b.type.id) || !integerType(result.id)) return nullptr;
  switch (code) {
    case ArithOp::Add: return " + ";
    case ArithOp::Subtract: return " - ";
    case ArithOp::Multiply: return " * ";
    default: return nullptr;
  }
}

// Appends `value` as a JSON string; false for characters kept out of JSON here: lone
// surrogates (whose bytes start with 0xED), which a JSON reader need not keep.
bool appendJsonString(std::string_view value, std::string& json) {
  json += '"';
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0xED) return false;
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
  return true;
}

// The values of `items` as a JSON array, when every one is a literal of the kind the list
// compares as: a string literal (as the literal's own translation keeps it) when `strings`,
// else an integer literal within 64 bits.
std::optional<std::string> jsonArrayOf(const std::vector<tsql::ExprPtr>& items, bool strings) {
  std::string json = "[";
  for (const tsql::ExprPtr& item : items) {
    const auto* literal = item->as<tsql::LiteralExpr>();
    if (!literal) return std::nullopt;
    if (json.size() > 1) json += ',';
    using Kind = tsql::LiteralExpr::Kind;
    if (strings && literal->kind == Kind::String) {
      if (!appendJsonString(cp936::toRepertoire(literal->text), json)) return std::nullopt;
    } else if (strings && literal->kind == Kind::NString) {
      if (!appendJsonString(literal->text, json)) return std::nullopt;
    } else if (!strings && literal->kind == Kind::Integer) {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(literal->text.c_str(), &end, 10);
      if (errno != 0 || *end != '\0') return std::nullopt;
      json += std::to_string(v);
    } else {
      return std::nullopt;
    }
  }
  json += ']';
  return json;
}

ArithOp arithOp(const std::string& op) {
  return op == "+"   ? ArithOp::Add
         : op == "-" ? ArithOp::Subtract
         : op == "*" ? ArithOp::Multiply
         : op == "/" ? ArithOp::Divide
         : op == "%" ? ArithOp::Modulo
         : op == "&" ? ArithOp::BitAnd
         : op == "|" ? ArithOp::BitOr
                     : ArithOp::BitXor;
}

// 8117 for an operator the result's type does not take: none on strings, binaries and GUIDs,
// only + and - on dates.
void refuseOperator(ArithOp code, const DataType& result) {
  static const char* opNames[] = {"add", "subtract", "multiply", "divide", "modulo"};
  Family f = types::family(result.id);
  if (f == Family::String || f == Family::Binary || f == Family::Guid || f == Family::Variant) {
    int index = std::min(static_cast<int>(code) - 1, 4);
    fail(8117, {types::name(result.id), opNames[index]});
  }
  if (f == Family::DateTime && code != ArithOp::Add && code != ArithOp::Subtract)
    fail(8117, {types::name(result.id), opNames[static_cast<int>(code) - 1]});
}

// The precision and scale of a decimal result, as SQL Server works them out.
DataType decimalResult(ArithOp code, const Typed& a, const Typed& b, DataType result) {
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
    // The integral part keeps its digits and the scale gives way: for + - % entirely, for
    // * / down to 6 (an integral part past 32 digits may then overflow).
    int integral = p - sc;
    if (code == ArithOp::Multiply || code == ArithOp::Divide) {
      sc = integral < 32 ? std::min(sc, 38 - integral) : std::min(sc, 6);
    } else {
      sc = std::max(0, 38 - std::max(p1 - s1, p2 - s2));
      sc = std::min(sc, std::max(s1, s2));
    }
    p = 38;
  }
  result.precision = p;
  result.scale = sc;
  return result;
}

// A bit-typed predicate, under NOT when `negated`.
Typed truth(std::string sql, bool negated = false) {
  return typed(types::make(TypeId::Bit), negated ? "(NOT " + sql + ")" : std::move(sql));
}

}  // namespace

std::string Translator::operand(const Typed& t, const DataType& result) {
  return exactOperand(t, result) ? t.sql : convert(t, result, ConvertMode::Implicit);
}

Typed Translator::unary(const tsql::UnaryExpr& e, const Scope& scope) {
  Typed r;
  Typed a = expr(*e.operand, scope);
  if (e.op == "+") return a;
  r.type = a.type;
  if (types::isString(a.type.id)) r.type = intType();
  std::string operand = convert(a, r.type, ConvertMode::Implicit);
  r.nullable = a.nullable || types::family(r.type.id) == Family::Real;
  if (e.op == "~") {
    r.sql = "(~" + operand + ")";
  } else {
    r.sql = "tsql_op(2, 0, " + operand + ", " + resultArgs(r.type) + ")";
  }
  return r;
}

// The checked operators of a chain not yet written out: one tsql_chain call holds up to
// kMaxSteps of them (SQLite passes a function at most 127 arguments). A longer chain nests
// full calls as the first operand of the next; they are kept in pieces and joined once, so
// that no step copies the text built so far.
struct Translator::Chain {
  static constexpr size_t kMaxSteps = 120;
  std::string first;     // the innermost chain's first operand, converted to its first step's type
  std::string steps;     // "code conv id length precision scale;" per step of the current call
  std::string operands;  // ", b1, b2, ..." of the current call
  size_t count = 0;      // steps in the current call
  std::vector<std::string> heads;  // "tsql_chain('steps', " of each full call, innermost first
  std::string tails;               // ", b1, ...)" of each full call, innermost first
  // The running value is a string concatenation whose "(a || b ..." is not closed yet.
  bool openConcat = false;
  // Its operands' lengths add up past what a non-max result holds: it is cut when closed.
  bool concatCut = false;
  // Integer steps may be SQLite's own operators, each nested in the next: in a short chain
  // only, since every nesting takes room on SQLite's parser stack that long chains need.
  bool nativeAllowed = false;
  bool pending() const { return count > 0; }

  // Closes the current call; it becomes the first operand of the next.
  void carry() {
    heads.push_back("tsql_chain('" + steps + "', ");
    tails += operands;
    tails += ')';
    steps.clear();
    operands.clear();
    count = 0;
  }

  // The chain as SQL; it is empty again afterwards.
  std::string write() {
    std::string sql = "tsql_chain('";
    sql += steps;
    sql += "', ";
    for (auto head = heads.rbegin(); head != heads.rend(); ++head) sql += *head;
    sql += first;
    sql += tails;
    sql += operands;
    sql += ')';
    const bool native = nativeAllowed;
    *this = Chain{};
    nativeAllowed = native;
    return sql;
  }
};

// a op b op c ...: the parser builds it left-deep; the left spine is walked without
// recursing, and runs of checked operators go into one tsql_chain call each.
Typed Translator::arithmetic(const Expr& e, const Scope& scope) {
  std::vector<const tsql::ArithmeticExpr*> spine;
  for (const auto* node = e.as<tsql::ArithmeticExpr>(); node; node = node->left->as<tsql::ArithmeticExpr>())
    spine.push_back(node);
  Typed left = expr(*spine.back()->left, scope);
  constexpr size_t kMaxNativeSteps = 8;
  Chain chain;
  chain.nativeAllowed = spine.size() <= kMaxNativeSteps;
  for (auto node = spine.rbegin(); node != spine.rend(); ++node) {
    Typed right = expr(*(*node)->right, scope);
    left = arithmeticStep((*node)->op, std::move(left), right, chain);
  }
  if (chain.pending()) left.sql = chain.write();
  if (chain.openConcat) closeConcat(left, chain);
  return left;
}

// Ends the running concatenation; one that may be longer than its non-max type is cut to
// 8,000 bytes (4,000 characters for nvarchar), as SQL Server cuts it.
void Translator::closeConcat(Typed& t, Chain& chain) {
  t.sql += ')';
  if (chain.concatCut) t.sql = "tsql_cap(" + t.sql + (types::isUnicode(t.type.id) ? ", 1)" : ", 0)");
  chain.openConcat = chain.concatCut = false;
}

// One operator: `a` is the running value, whose SQL is still in `chain` while it is pending.
Typed Translator::arithmeticStep(const std::string& op, Typed a, const Typed& b, Chain& chain) {
  Typed r;
  bool aString = types::isString(a.type.id), bString = types::isString(b.type.id);
  if (a.nullLiteral || b.nullLiteral) {
    chain = Chain{};  // a's value is not needed
    r.type = a.nullLiteral ? b.type : a.type;
    r.sql = "NULL";
    r.nullLiteral = a.nullLiteral && b.nullLiteral;
    return r;
  }
  if (op == "+" && aString && bString) {
    if (chain.pending()) a.sql = chain.write();
    r.type = stringResult(a.type, b.type);
    if (r.type.length != -1 && a.type.length + b.type.length > r.type.length) chain.concatCut = true;
    // One flat "(a || b || c ...)": SQLite's || runs left to right, and parentheses around
    // each step would exhaust its parser's stack after a hundred terms.
    if (chain.openConcat) {
      r.sql = std::move(a.sql);
    } else {
      r.sql = "(" + a.sql;
      chain.openConcat = true;
    }
    r.sql += " || ";
    r.sql += b.sql;
    r.nullable = a.nullable || b.nullable;
    return r;
  }
  if (chain.openConcat) closeConcat(a, chain);
  const ArithOp code = arithOp(op);
  DataType result = types::dominant(a.type, b.type);
  refuseOperator(code, result);
  if (types::family(result.id) == Family::DateTime) {
    if (chain.pending()) a.sql = chain.write();
    const Typed& date = types::family(a.type.id) == Family::DateTime ? a : b;
    const Typed& days = &date == &a ? b : a;
    std::string sign = code == ArithOp::Add ? " + " : " - ";
    r.type = result;
    r.sql = "strftime('%Y-%m-%d %H:%M:%f', julianday(" + date.sql + ")" + sign +
            convert(days, types::make(TypeId::Float), ConvertMode::Implicit) + ")";
    return r;
  }
  if (result.id == TypeId::Decimal || result.id == TypeId::Numeric) result = decimalResult(code, a, b, result);
  r.type = result;
  // + - * of exact numbers give a value or fail with an overflow. Division and modulo are
  // nullable (SQL Server's ANSI_WARNINGS OFF makes a zero divisor NULL), and so is float
  // arithmetic, whose NaN SQLite reads back as NULL.
  r.nullable = a.nullable || b.nullable ||
               !(code == ArithOp::Add || code == ArithOp::Subtract || code == ArithOp::Multiply) ||
               types::family(result.id) == Family::Real;
  if (const char* sqlOp = nativeIntegerOperator(code, a, b, result); sqlOp && chain.nativeAllowed) {
    if (chain.pending()) a.sql = chain.write();
    r.sql = "tsql_int_range(" + a.sql + sqlOp + b.sql + ", " + std::to_string(static_cast<int>(result.id)) + ")";
    return r;
  }
  bool convertLeft = false;
  if (chain.count >= Chain::kMaxSteps && (sameRepresentation(a.type, result) || exactOperand(a, result))) {
    chain.carry();  // the full call is the next one's first operand as it is
  } else {
    if (chain.count >= Chain::kMaxSteps) a.sql = chain.write();
    if (chain.pending()) {
      convertLeft = !sameRepresentation(a.type, result) && !exactOperand(a, result);
    } else {
      chain.first = operand(a, result);
    }
  }
  chain.steps += std::to_string(static_cast<int>(code)) + (convertLeft ? " 1 " : " 0 ") +
                 std::to_string(static_cast<int>(result.id)) + " " +
                 std::to_string(result.length) + " " + std::to_string(result.precision) + " " +
                 std::to_string(result.scale) + ";";
  chain.operands += ", " + operand(b, result);
  ++chain.count;
  return r;
}

std::string Translator::compare(const Typed& a, const std::string& op, const Typed& b) {
  const char* sqlOp = compareOp(op);
  if (a.type.id == TypeId::Xml || b.type.id == TypeId::Xml) fail(305);
  if (types::isString(a.type.id) && types::isString(b.type.id)) {
    return "(" + a.sql + " " + sqlOp + " " + collated(b.sql) + ")";
  }
  DataType common = types::dominant(a.type, b.type);
  // Decimals are canonical text: they compare in the numeric collation, datetimeoffset in
  // the one of its instants.
  return "(" + convert(a, common, ConvertMode::Implicit) + " " + sqlOp + " " +
         ordered(convert(b, common, ConvertMode::Implicit), common) + ")";
}

Typed Translator::comparison(const tsql::ComparisonExpr& e, const Scope& scope) {
  return typed(types::make(TypeId::Bit), compare(expr(*e.left, scope), e.op, expr(*e.right, scope)));
}

// The parser builds a chain a OR b OR c ... left-deep. Its operands are gathered without
// recursing and joined as a balanced tree: the same truth table, a depth of log2 n.
Typed Translator::logical(const Expr& e, const Scope& scope) {
  const tsql::LogicalExpr::Op op = e.as<tsql::LogicalExpr>()->op;
  std::vector<const Expr*> operands;
  const Expr* node = &e;
  for (const tsql::LogicalExpr* l; (l = node->as<tsql::LogicalExpr>()) && l->op == op; node = l->left.get())
    operands.push_back(l->right.get());
  operands.push_back(node);
  std::reverse(operands.begin(), operands.end());
  std::vector<std::string> parts;
  parts.reserve(operands.size());
  for (const Expr* operand : operands) parts.push_back(expr(*operand, scope).sql);
  Typed r;
  r.type = types::make(TypeId::Bit);
  joinBalanced(r.sql, parts, 0, parts.size(), op == tsql::LogicalExpr::Op::And ? " AND " : " OR ");
  return r;
}

Typed Translator::negation(const tsql::NotExpr& e, const Scope& scope) {
  return typed(types::make(TypeId::Bit), "(NOT " + expr(*e.operand, scope).sql + ")");
}

Typed Translator::isNull(const tsql::IsNullExpr& e, const Scope& scope) {
  return typed(types::make(TypeId::Bit),
               "(" + expr(*e.operand, scope).sql + (e.negated ? " IS NOT NULL)" : " IS NULL)"));
}

Typed Translator::like(const tsql::LikeExpr& e, const Scope& scope) {
  std::string sql = "tsql_like(" + expr(*e.value, scope).sql + ", " + expr(*e.pattern, scope).sql;
  if (e.escape) sql += ", " + expr(*e.escape, scope).sql;
  return truth(sql + ")", e.negated);
}

Typed Translator::between(const tsql::BetweenExpr& e, const Scope& scope) {
  Typed a = expr(*e.value, scope);
  return truth("(" + compare(a, ">=", expr(*e.low, scope)) + " AND " + compare(a, "<=", expr(*e.high, scope)) + ")",
               e.negated);
}

Typed Translator::inList(const tsql::InListExpr& e, const Scope& scope) {
  Typed r;
  r.type = types::make(TypeId::Bit);
  Typed a = expr(*e.value, scope);
  const size_t bindingsBefore = bindings_.size();
  std::vector<Typed> items;
  items.reserve(e.items.size());
  DataType common = a.type;
  for (const tsql::ExprPtr& item : e.items) {
    items.push_back(expr(*item, scope));
    if (!items.back().nullLiteral) common = types::dominant(common, items.back().type);
  }
  if (common.id == TypeId::Xml) fail(305);
  bool strings = types::isString(common.id);
  r.sql = "(" + (strings ? collated(a.sql) : ordered(convert(a, common, ConvertMode::Implicit), common)) +
          (e.negated ? " NOT IN (" : " IN (");
  // A long list of literals goes as one JSON array bound as one value: SQLite reads that far
  // faster than it parses as many terms. The literals' own bindings are then not needed.
  constexpr size_t kMinJsonItems = 64;
  std::optional<std::string> json;
  if (items.size() >= kMinJsonItems && (strings || types::family(common.id) == Family::Integer))
    json = jsonArrayOf(e.items, strings);
  if (json) {
    bindings_.resize(bindingsBefore);
    r.sql += "SELECT value FROM json_each(" + bind(Cell::string(std::move(*json))) + ")";
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) r.sql += ", ";
      r.sql += strings ? items[i].sql : convert(items[i], common, ConvertMode::Implicit);
    }
  }
  r.sql += "))";
  return r;
}

}  // namespace engine
