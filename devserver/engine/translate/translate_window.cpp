// The window of a function called with OVER: PARTITION BY, ORDER BY and a ROWS or RANGE frame,
// as SQLite writes them. Partitions and orders compare as the query's ORDER BY does (strings
// under the server collation, decimals by value). SQLite's default frame is SQL Server's: with
// ORDER BY, RANGE from the partition's start to the current row's last peer; without, the whole
// partition.

#include "engine/translate/translator.h"

#include "engine/translate/translate_util.h"
#include "engine/values/sql_error.h"

namespace engine {
namespace {

using Bound = tsql::WindowFrame::Bound;

// One bound as SQLite writes it. A count beyond any partition's size stands for UNBOUNDED.
std::string frameBound(Bound bound, const std::string& digits) {
  switch (bound) {
    case Bound::UnboundedPreceding: return "UNBOUNDED PRECEDING";
    case Bound::CurrentRow: return "CURRENT ROW";
    case Bound::UnboundedFollowing: return "UNBOUNDED FOLLOWING";
    case Bound::Preceding:
    case Bound::Following: break;
  }
  const bool preceding = bound == Bound::Preceding;
  const size_t first = digits.find_first_not_of('0');
  std::string count = first == std::string::npos ? "0" : digits.substr(first);
  if (count.size() > 18) return preceding ? "UNBOUNDED PRECEDING" : "UNBOUNDED FOLLOWING";
  return count + (preceding ? " PRECEDING" : " FOLLOWING");
}

}  // namespace

std::string Translator::window(const tsql::WindowSpec& w, const Scope& scope) {
  std::string sql = " OVER (";
  for (size_t i = 0; i < w.partitionBy.size(); ++i) {
    Typed p = expr(*w.partitionBy[i], scope);
    sql += (i ? ", " : "PARTITION BY ") + ordered(p.sql, p.type);
  }
  for (size_t i = 0; i < w.orderBy.size(); ++i) {
    const tsql::OrderItem& item = w.orderBy[i];
    // A window is ordered by values: a number written there is no column's position (5308),
    // and no other constant orders anything (5309).
    if (const auto* literal = item.expr->as<tsql::LiteralExpr>())
      fail(literal->kind == tsql::LiteralExpr::Kind::Integer ? 5308 : 5309);
    Typed o = expr(*item.expr, scope);
    if (i) sql += ", ";
    else sql += w.partitionBy.empty() ? "ORDER BY " : " ORDER BY ";
    sql += ordered(o.sql, o.type) + (item.descending ? " DESC" : "");
  }
  if (w.frame) {
    const tsql::WindowFrame& frame = *w.frame;
    if (w.orderBy.empty()) fail(10756);
    const bool range = frame.unit == tsql::WindowFrame::Unit::Range;
    auto counted = [](Bound b) { return b == Bound::Preceding || b == Bound::Following; };
    if (range && (counted(frame.start) || counted(frame.end))) fail(4194);
    sql += range ? " RANGE BETWEEN " : " ROWS BETWEEN ";
    sql += frameBound(frame.start, frame.startRows) + " AND " + frameBound(frame.end, frame.endRows);
  }
  return sql + ")";
}

}  // namespace engine
