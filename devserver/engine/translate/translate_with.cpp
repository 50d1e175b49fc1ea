// Common table expressions: WITH before a statement, each CTE read where it is named.
//
// A CTE that names itself is recursive. It goes to SQLite as a WITH RECURSIVE inside the derived
// table that stands for it, with one hidden column more, the recursion level of each row (0 in
// the anchors), so that a row past OPTION (MAXRECURSION n) ends the statement with 530 as SQL
// Server's does. A CTE that does not recurse is read as the derived table of its query and costs
// nothing more. The order SQL Server's stack spool gives the rows of a recursive CTE (depth first,
// the last row made expanded first) is not kept: SQLite's queue expands them in the order made.

#include "engine/translate/translator.h"

#include "engine/translate/translate_util.h"
#include "engine/values/sql_error.h"

namespace engine {
using namespace translate;

namespace {

// Whether `name` is read in the FROM of the query, its derived tables or its chain (not in
// subqueries inside expressions).
bool reads(const tsql::Select& s, const std::string& name, bool wholeChain);

bool reads(const tsql::TableRef& ref, const std::string& name) {
  switch (ref.kind) {
    case tsql::TableRef::Kind::Named: return ref.name.parts.size() == 1 && eqCi(ref.name.object(), name);
    case tsql::TableRef::Kind::Derived: return reads(*ref.derived, name, true);
    case tsql::TableRef::Kind::Values: return false;
    case tsql::TableRef::Kind::Join: return reads(*ref.left, name) || reads(*ref.right, name);
  }
  return false;
}

bool reads(const tsql::Select& s, const std::string& name, bool wholeChain) {
  if (s.nested && reads(*s.nested, name, true)) return true;
  for (const auto& ref : s.from) {
    if (reads(*ref, name)) return true;
  }
  if (wholeChain) {
    for (const tsql::SetOperand& operand : s.compound) {
      if (reads(*operand.query, name, true)) return true;
    }
  }
  return false;
}

bool hasOuterJoin(const tsql::TableRef& ref) {
  if (ref.kind != tsql::TableRef::Kind::Join) return false;
  if (ref.joinType == tsql::JoinType::Left || ref.joinType == tsql::JoinType::Right ||
      ref.joinType == tsql::JoinType::Full)
    return true;
  return hasOuterJoin(*ref.left) || hasOuterJoin(*ref.right);
}

bool sameType(const tsql::DataType& a, const tsql::DataType& b) {
  return a.id == b.id && a.length == b.length && a.precision == b.precision && a.scale == b.scale;
}

}  // namespace

void Translator::useWith(const std::vector<tsql::CommonTableExpr>& ctes, std::optional<int> maxRecursion) {
  if (maxRecursion) maxRecursion_ = *maxRecursion;
  const size_t first = ctes_.size();
  for (const tsql::CommonTableExpr& cte : ctes) {
    for (size_t i = first; i < ctes_.size(); ++i) {
      if (eqCi(ctes_[i].definition->name, cte.name)) fail(239, {cte.name});
    }
    ctes_.push_back(CteEntry{&cte, {}, {}});
  }
}

std::optional<size_t> Translator::visibleCte(const tsql::QualifiedName& name) const {
  if (name.parts.size() != 1) return std::nullopt;
  for (size_t i = ctes_.size(); i-- > 0;) {
    if (eqCi(ctes_[i].definition->name, name.object())) return i;
  }
  return std::nullopt;
}

// The query a reference to CTE `index` reads. Its body sees the CTEs before it, and itself
// when it recurses; never the query that names it.
TranslatedSelect Translator::cteQuery(size_t index) {
  const tsql::CommonTableExpr& cte = *ctes_[index].definition;
  const tsql::Select& q = *cte.query;
  if (!q.orderBy.empty() && !q.offset && !q.top) fail(1033);
  if (++cteReadings_ > kMaxCteReadings) fail(8623);
  std::vector<CteEntry> inScope = ctes_;
  RecursiveMember* const enclosing = member_;
  member_ = nullptr;
  TranslatedSelect out;
  if (reads(q, cte.name, true)) {
    ctes_.resize(index + 1);
    out = recursiveCte(index);
  } else {
    ctes_.resize(index);
    out = select(q);
    nameColumns(out.columns, cte.columns, cte.name);
  }
  ctes_ = std::move(inScope);
  member_ = enclosing;
  return out;
}

// Operand 0 of the CTE's query is its own clauses, operand i its chain's i-th. The anchors come
// first, in any chain of their own; then the recursive members, each joined by UNION ALL.
TranslatedSelect Translator::recursiveCte(size_t index) {
  const tsql::CommonTableExpr& cte = *ctes_[index].definition;
  const tsql::Select& q = *cte.query;
  const std::string& name = cte.name;
  const size_t operands = q.compound.size() + 1;
  auto recursive = [&](size_t i) { return i == 0 ? reads(q, name, false) : reads(*q.compound[i - 1].query, name, true); };
  size_t first = 0;
  while (first < operands && !recursive(first)) ++first;
  if (first == 0 && operands == 1) fail(252, {name});
  if (first == 0) fail(246, {name});
  for (size_t i = first; i < operands; ++i) {
    if (q.compound[i - 1].op != tsql::SetOp::UnionAll) fail(252, {name});
    if (!recursive(i)) fail(247, {name});
  }
  if (!q.orderBy.empty()) fail(1033);
  // A reference from the anchors is one from outside a recursive member: 465, not a loop.
  const std::string table = newAlias();
  ctes_[index].table = table;
  TranslatedSelect anchor = chain(q, first - 1, nullptr);
  nameColumns(anchor.columns, cte.columns, name);
  for (ColumnInfo& c : anchor.columns) c.nullable = true;
  ctes_[index].columns = anchor.columns;

  const std::string a = newAlias();
  std::string columns, sql = "SELECT ";
  for (size_t i = 0; i < anchor.columns.size(); ++i) {
    columns += "c" + std::to_string(i + 1) + ", ";
    sql += a + ".c" + std::to_string(i + 1) + ", ";
  }
  sql += "0 FROM (" + anchor.sql + ") AS " + a;
  for (size_t i = first; i < operands; ++i) {
    const tsql::Select& m = *q.compound[i - 1].query;
    if (m.nested || !m.compound.empty()) fail(252, {name});
    if (m.distinct) fail(460, {name});
    if (m.top) fail(461, {name});
    if (!m.groupBy.empty() || m.having) fail(467, {name});
    for (const auto& ref : m.from) {
      if (hasOuterJoin(*ref)) fail(462, {name});
    }
    RecursiveMember member{index, {}};
    TranslatedSelect part = simpleSelect(m, nullptr, false, &member);
    if (part.columns.size() != anchor.columns.size()) fail(205);
    for (size_t c = 0; c < part.columns.size(); ++c) {
      if (!sameType(part.columns[c].type, anchor.columns[c].type)) fail(240, {anchor.columns[c].name, name});
    }
    sql += " UNION ALL " + part.sql;
  }
  ctes_[index].table.clear();
  TranslatedSelect out;
  out.columns = std::move(anchor.columns);
  out.sql = "WITH RECURSIVE " + table + "(" + columns + "d) AS (" + sql + ") SELECT " +
            columns.substr(0, columns.size() - 2) + " FROM " + table;
  return out;
}

// The recursive member's own reference to its CTE: once, from the member's FROM (253, 465).
std::string Translator::recursiveReference(size_t index, const std::string& alias, Source& source) {
  const CteEntry& cte = ctes_[index];
  if (!member_ || member_->cte != index) fail(465);
  if (!member_->alias.empty()) fail(253, {cte.definition->name});
  member_->alias = alias;
  for (size_t i = 0; i < cte.columns.size(); ++i) {
    source.columns.push_back({cte.columns[i].name, cte.columns[i].type, true, alias + ".c" + std::to_string(i + 1)});
  }
  return cte.table + " AS " + alias;
}

// The level of a row a recursive member makes from the row `alias` reads; past the limit, 530.
std::string Translator::recursionLevel(const std::string& alias) const {
  std::string level = alias + ".d + 1";
  if (maxRecursion_ == 0) return level;
  return "tsql_recursion(" + level + ", " + std::to_string(maxRecursion_) + ")";
}

}  // namespace engine
