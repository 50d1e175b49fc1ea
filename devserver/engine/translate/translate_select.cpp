// Queries: FROM sources (tables, catalog views, derived tables, joins), the select list,
// WHERE, GROUP BY, HAVING, ORDER BY, TOP and UNION; column references resolved through the
// scopes of the query and its outer queries; subqueries inside expressions.

#include "engine/translate/translator.h"

#include <algorithm>

#include "engine/catalog/catalog_views.h"
#include "engine/translate/session_views.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/text_pointer.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {
using namespace translate;

Translator::Found Translator::findColumn(const tsql::QualifiedName& name, const Scope& scope) {
  const std::string& col = name.object();
  std::string qualifier = name.parts.size() >= 2 ? name.parts[name.parts.size() - 2] : "";
  bool qualifierSeen = false;
  for (const Scope* s = &scope; s; s = s->outer) {
    Found found{nullptr, nullptr};
    for (const Source& src : s->sources) {
      if (!qualifier.empty() && !eqCi(src.exposed, qualifier)) continue;
      qualifierSeen = true;
      for (const SourceColumn& c : src.columns) {
        if (!eqCi(c.name, col)) continue;
        if (found.column) fail(209, {col});
        found = {&src, &c};
      }
    }
    if (found.column) return found;
    if (qualifierSeen) break;
  }
  if (!qualifier.empty() && !qualifierSeen) fail(4104, {written(name)});
  fail(207, {col});
}

Typed Translator::column(const tsql::QualifiedName& name, const Scope& scope) {
  const SourceColumn& found = *findColumn(name, scope).column;
  Typed t;
  t.sql = found.sql;
  t.type = found.type;
  t.nullable = found.nullable;
  t.name = name.object();
  return t;
}

namespace {

// The SQL of a stored table's text pointer for one of its columns.
std::string pointerSql(const Source& source, int colid) {
  if (!source.table || source.rowid.empty()) return "NULL";
  return "tsql_textptr(" + std::to_string(source.table->dbid) + ", " + std::to_string(source.table->id) + ", " +
         std::to_string(colid) + ", " + source.rowid + ")";
}

}  // namespace

Typed Translator::textPointer(const tsql::Expr& e, const Scope& scope) {
  const auto* ref = e.as<tsql::ColumnExpr>();
  Typed value = expr(e, scope);
  if (!types::isLob(value.type.id)) fail(8116, {types::name(value.type.id), "1", "textptr"});
  const DataType type = types::make(TypeId::VarBinary, static_cast<int>(kTextPointerBytes));
  if (!ref) return typed(type, "NULL");
  Found found = findColumn(ref->name, scope);
  std::string pointer = found.column->colid ? pointerSql(*found.source, found.column->colid) : "NULL";
  return typed(type, "(CASE WHEN " + value.sql + " IS NULL THEN NULL ELSE " + pointer + " END)");
}

Typed Translator::inSubquery(const tsql::InSubqueryExpr& e, const Scope& scope) {
  Typed r;
  r.type = types::make(TypeId::Bit);
  Typed a = expr(*e.value, scope);
  TranslatedSelect sub = select(*e.query, &scope);
  if (sub.columns.size() != 1) fail(116);
  DataType inner = sub.columns[0].type;
  std::string left, right;
  if (types::isString(a.type.id) && types::isString(inner.id)) {
    left = collated(a.sql);
    right = sub.sql;
  } else {
    DataType common = types::dominant(a.type, inner);
    left = ordered(convert(a, common, ConvertMode::Implicit), common);
    std::string q = newAlias();
    Typed column;
    column.sql = q + ".c1";
    column.type = inner;
    right = "SELECT " + convert(column, common, ConvertMode::Implicit) + " FROM (" + sub.sql + ") AS " + q;
  }
  r.sql = "(" + left + (e.negated ? " NOT IN (" : " IN (") + right + "))";
  return r;
}

Typed Translator::exists(const tsql::ExistsExpr& e, const Scope& scope) {
  return typed(types::make(TypeId::Bit),
               std::string(e.negated ? "(NOT EXISTS (" : "(EXISTS (") + select(*e.query, &scope).sql + "))");
}

Typed Translator::scalarSubquery(const tsql::SubqueryExpr& e, const Scope& scope) {
  TranslatedSelect sub = select(*e.query, &scope);
  if (sub.columns.size() != 1) fail(116);
  return typed(sub.columns[0].type, "(" + sub.sql + ")");
}

void Translator::tableRef(const tsql::TableRef& ref, Scope& scope, std::string& sql) {
  using Kind = tsql::TableRef::Kind;
  Nesting level(depth_, kMaxDepth);
  if (ref.kind == Kind::Join) {
    const size_t leftFrom = scope.sources.size();
    tableRef(*ref.left, scope, sql);
    const size_t rightFrom = scope.sources.size();
    std::string right;
    tableRef(*ref.right, scope, right);
    // The side an outer join may find no row on reads as NULL there, whatever its columns say.
    auto mayBeMissing = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i)
        for (SourceColumn& c : scope.sources[i].columns) c.nullable = true;
    };
    if (ref.joinType == tsql::JoinType::Left || ref.joinType == tsql::JoinType::Full)
      mayBeMissing(rightFrom, scope.sources.size());
    if (ref.joinType == tsql::JoinType::Right || ref.joinType == tsql::JoinType::Full)
      mayBeMissing(leftFrom, rightFrom);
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
  // What the source reads as a derived table, when it is one.
  auto derived = [&](const TranslatedSelect& inner) {
    source.addColumnsOf(inner, alias);
    sql += "(" + inner.sql + ") AS " + alias;
  };
  if (ref.kind == Kind::Derived || ref.kind == Kind::Values) {
    TranslatedSelect inner = ref.kind == Kind::Derived ? select(*ref.derived, scope.outer) : values(ref, scope.outer);
    nameColumns(inner.columns, ref.columns, ref.alias);
    source.exposed = ref.alias;
    derived(inner);
  } else if (std::optional<size_t> cte = visibleCte(ref.name)) {
    source.exposed = ref.alias.empty() ? ref.name.object() : ref.alias;
    if (ctes_[*cte].table.empty()) {
      derived(cteQuery(*cte));
    } else {
      sql += recursiveReference(*cte, alias, source);
    }
  } else {
    const tsql::QualifiedName name = tableName(ref.name);
    source.exposed = ref.alias.empty() ? ref.name.object() : ref.alias;
    int64_t dbid = databaseOf(name);
    std::string schema = name.parts.size() >= 2 ? name.parts[name.parts.size() - 2] : "";
    std::optional<CatalogView> view = sessionView(*this, schema, name.object());
    if (!view) view = catalogView(catalog_, schema, name.object(), dbid);
    if (view) {
      for (size_t i = 0; i < view->columns.size(); ++i) {
        source.columns.push_back({view->columns[i].name, view->columns[i].type,
                                  view->columns[i].nullable, alias + ".v" + std::to_string(i + 1)});
      }
      sql += "(" + view->sql + ") AS " + alias;
    } else {
      auto uid = schemaOf(name, dbid);
      auto table = uid ? catalog_.findTable(dbid, *uid, name.object()) : std::nullopt;
      if (table) {
        source.addColumnsOf(*table, alias);
        sql += table->sourceSql() + " AS " + alias;
        if (table->stored) source.rowid = alias + ".rowid";
        tablesRead_.emplace_back(table->dbid, table->id);
        source.table = std::move(table);
      } else {
        auto object = uid ? catalog_.findObject(dbid, *uid, name.object()) : std::nullopt;
        if (!object || object->xtype != "V") fail(208, {written(name)});
        derived(this->view(*object));
      }
    }
  }
  scope.sources.push_back(std::move(source));
}

// (VALUES (...), (...)): each column of the type its values have together, as in a UNION ALL,
// every value converted to it. A NULL takes the type of the values beside it.
TranslatedSelect Translator::values(const tsql::TableRef& ref, const Scope* outer) {
  Scope scope;
  scope.outer = outer;
  const size_t width = ref.rows.front().size();
  std::vector<std::vector<Typed>> rows;
  TranslatedSelect out;
  out.columns.resize(width);
  std::vector<bool> typed(width, false);
  for (const auto& row : ref.rows) {
    if (row.size() != width) fail(10709);
    std::vector<Typed>& cells = rows.emplace_back();
    for (size_t i = 0; i < width; ++i) {
      Typed t = expr(*row[i], scope);
      ColumnInfo& column = out.columns[i];
      if (!t.nullLiteral) {
        column.type = typed[i] ? types::dominant(column.type, t.type) : t.type;
        typed[i] = true;
      }
      column.nullable = (rows.size() > 1 && column.nullable) || t.nullable || t.nullLiteral;
      cells.push_back(std::move(t));
    }
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < width; ++i) {
    if (!typed[i]) out.columns[i].type = types::make(TypeId::Int);
    sql += (i ? ", column" : "column") + std::to_string(i + 1) + " AS c" + std::to_string(i + 1);
  }
  sql += " FROM (VALUES ";
  for (size_t r = 0; r < rows.size(); ++r) {
    sql += r ? ", (" : "(";
    for (size_t i = 0; i < width; ++i) {
      const Typed& t = rows[r][i];
      if (i) sql += ", ";
      sql += t.nullLiteral ? "NULL" : convert(t, out.columns[i].type, ConvertMode::Implicit);
    }
    sql += ")";
  }
  out.sql = sql + ")";
  return out;
}

// The names of a derived table's columns: its column list's when written (8158 / 8159 when the
// query has more or fewer columns), each given (8155) and none twice (8156).
void Translator::nameColumns(std::vector<ColumnInfo>& columns, const std::vector<std::string>& names,
                             const std::string& table) {
  if (!names.empty()) {
    if (names.size() < columns.size()) fail(8158, {table});
    if (names.size() > columns.size()) fail(8159, {table});
    for (size_t i = 0; i < names.size(); ++i) columns[i].name = names[i];
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name.empty()) fail(8155, {std::to_string(i + 1), table});
    for (size_t j = 0; j < i; ++j) {
      if (eqCi(columns[j].name, columns[i].name)) fail(8156, {columns[i].name, table});
    }
  }
}

// A view reads as the derived table of its query, its names resolved in the view's own
// database; its bindings and aliases continue this statement's.
TranslatedSelect Translator::view(const ObjectMeta& view) {
  if (viewDepth_ >= kMaxViewNesting) fail(217, {std::to_string(kMaxViewNesting)});
  auto parsed = parseModule(view);
  const tsql::CreateModuleStmt* module = nullptr;
  if (auto* batch = std::get_if<tsql::Batch>(&parsed); batch && batch->statements.size() == 1)
    module = batch->statements[0]->as<tsql::CreateModuleStmt>();
  if (!module || !module->query)
    fail(50000, {"View '" + view.name + "' is stored, but this server cannot run its query" +
                 (module && !module->queryError.empty() ? ": " + module->queryError : ".")});
  SessionSnapshot inView = session_;
  inView.dbid = view.dbid;
  Translator inner(catalog_, std::move(inView));
  inner.bindings_ = std::move(bindings_);
  inner.aliases_ = aliases_;
  inner.viewDepth_ = viewDepth_ + 1;
  inner.maxRecursion_ = maxRecursion_;  // the statement's OPTION holds for its views' CTEs too
  TranslatedSelect q = inner.select(*module->query);
  bindings_ = std::move(inner.bindings_);
  aliases_ = inner.aliases_;
  for (size_t i = 0; i < module->viewColumns.size() && i < q.columns.size(); ++i)
    q.columns[i].name = module->viewColumns[i];
  return q;
}

void Source::addColumnsOf(const TableMeta& table, const std::string& alias) {
  for (const ColumnMeta& c : table.columns) {
    tsql::DataType type = types::exprType(c.type);
    // A char(n) or binary(n) NULL created under ANSI_PADDING OFF holds and reads as varchar(n)
    // or varbinary(n), and goes out as one, as SQL Server sends it: bcp writes it unpadded.
    if (c.trimmed && type.id == TypeId::Char) type.id = TypeId::VarChar;
    if (c.trimmed && type.id == TypeId::Binary) type.id = TypeId::VarBinary;
    columns.push_back({c.name, type, c.nullable, alias + "." + TableMeta::columnSql(c.colid), c.colid});
  }
}

void Source::addColumnsOf(const TranslatedSelect& query, const std::string& alias) {
  for (size_t i = 0; i < query.columns.size(); ++i) {
    const ColumnInfo& c = query.columns[i];
    columns.push_back({c.name, c.type, c.nullable, alias + ".c" + std::to_string(i + 1)});
  }
}

std::string Translator::orderBy(const std::vector<tsql::OrderItem>& items, const Scope* scope,
                                std::vector<ColumnInfo>& columns, const std::vector<std::string>& itemSql) {
  std::string sql;
  int named = 0;  // select-list columns the ORDER BY has named so far
  // The ORDER token lists the select-list columns the ORDER BY names, in its order.
  auto name = [&](size_t column) {
    if (columns[column].orderPosition == 0) columns[column].orderPosition = ++named;
  };
  for (const tsql::OrderItem& item : items) {
    sql += sql.empty() ? " ORDER BY " : ", ";
    const Expr& e = *item.expr;
    int position = -1;
    const auto* literal = e.as<tsql::LiteralExpr>();
    const auto* column = e.as<tsql::ColumnExpr>();
    if (literal && literal->kind == tsql::LiteralExpr::Kind::Integer) {
      position = literalInt(e) - 1;
      if (position < 0 || position >= static_cast<int>(columns.size())) {
        fail(108, {literal->text});
      }
    } else if (column && column->name.parts.size() == 1) {
      for (size_t i = 0; i < columns.size(); ++i) {
        if (eqCi(columns[i].name, column->name.object())) {
          position = static_cast<int>(i);
          break;
        }
      }
    }
    if (position >= 0) {
      if (columns[static_cast<size_t>(position)].type.id == TypeId::Xml) fail(305);
      sql += itemSql.empty() ? "c" + std::to_string(position + 1) : itemSql[position];
      name(static_cast<size_t>(position));
    } else {
      if (!scope) fail(104);
      Typed t = expr(e, *scope);
      if (t.type.id == TypeId::Xml) fail(305);
      std::string key = ordered(t.sql, t.type);
      // `order by t.a` names the select list's `a` as well.
      auto same = std::find(itemSql.begin(), itemSql.end(), key);
      if (column && same != itemSql.end()) name(static_cast<size_t>(same - itemSql.begin()));
      sql += key;
    }
    if (item.descending) sql += " DESC";
  }
  return sql;
}

// ` LIMIT n [OFFSET m]` for TOP n or OFFSET m ROWS [FETCH NEXT n ROWS ONLY] (10741 for both),
// each null when absent; "" for neither. TOP n PERCENT is taken as TOP n.
std::string Translator::rowLimit(const tsql::Expr* top, const tsql::Expr* offset, const tsql::Expr* fetch,
                                 const Scope& scope) {
  if (!top && !offset) return "";
  if (top && offset) fail(10741);
  auto count = [&](const tsql::Expr& e) {
    return convert(expr(e, scope), types::make(TypeId::BigInt), ConvertMode::Implicit);
  };
  if (top) return " LIMIT " + count(*top);
  // A number written out is refused here; anything else when the statement runs.
  auto checked = [&](const tsql::Expr& e, int64_t least) {
    const auto* literal = e.as<tsql::LiteralExpr>();
    const auto* minus = e.as<tsql::UnaryExpr>();
    if (minus && minus->op == "-" && minus->operand->as<tsql::LiteralExpr>()) literal = minus->operand->as<tsql::LiteralExpr>();
    if (literal && literal->kind == tsql::LiteralExpr::Kind::Integer) {
      const bool zero = literal->text.find_first_not_of('0') == std::string::npos;
      if ((minus && !zero) || (least > 0 && zero)) fail(least > 0 ? 10744 : 10742);
      return count(e);
    }
    return "tsql_row_count(" + count(e) + ", " + std::to_string(least) + ")";
  };
  std::string limit = fetch ? checked(*fetch, 1) : "-1";
  return " LIMIT " + limit + " OFFSET " + checked(*offset, 0);
}

// resultSelect's additions to a simple select: each column's origin, the hidden key columns
// of browse mode, then the text pointers, as SQLite columns after the result's own. Browse
// mode and a cursor's keyed select also keep the user tables of FROM.
void Translator::addOrigins(TranslatedSelect& out, std::vector<std::string>& itemSql, const Scope& scope,
                            const std::vector<Found>& found, bool browse, bool keyed) {
  std::vector<const Source*> tables;
  for (const Source& src : scope.sources) {
    if (!src.table) continue;
    tables.push_back(&src);
    if (browse || keyed) out.tables.push_back(*src.table);
  }
  auto tableNumber = [&](const Source* src) {
    for (size_t i = 0; i < tables.size(); ++i)
      if (tables[i] == src) return static_cast<int>(i + 1);
    return 0;
  };
  std::vector<const Source*> sources;
  for (const Found& f : found) {
    ColumnOrigin o;
    if (f.column) {
      o.computed = false;
      o.table = f.column->colid ? tableNumber(f.source) : 0;
      o.colid = o.table ? f.column->colid : 0;
    }
    out.origins.push_back(o);
    sources.push_back(o.table ? f.source : nullptr);
  }
  if (browse) {
    for (const Source* src : tables) {
      const KeyMeta* key = nullptr;
      for (const KeyMeta& k : src->table->keys) {
        if (k.unique() && (!key || k.kind == KeyMeta::Kind::PrimaryKey)) key = &k;
        if (key && key->kind == KeyMeta::Kind::PrimaryKey) break;
      }
      if (!key) continue;
      const int number = tableNumber(src);
      for (int colid : key->colids) {
        bool present = false;
        for (ColumnOrigin& o : out.origins) {
          if (o.table != number || o.colid != colid) continue;
          o.key = true;
          present = true;
        }
        if (present) continue;
        for (const SourceColumn& c : src->columns) {
          if (c.colid != colid) continue;
          itemSql.push_back(ordered(c.sql, c.type));
          out.columns.push_back({c.name, c.type, c.nullable});
          ColumnOrigin o;
          o.computed = false;
          o.table = number;
          o.colid = colid;
          o.key = o.hidden = true;
          out.origins.push_back(o);
          sources.push_back(src);
        }
      }
    }
  }
  const size_t visible = itemSql.size();
  for (size_t i = 0; i < visible; ++i) {
    ColumnOrigin& o = out.origins[i];
    if (!o.table || !types::isLob(out.columns[i].type.id)) continue;
    o.pointer = static_cast<int>(itemSql.size());
    itemSql.push_back(pointerSql(*sources[i], o.colid));
  }
}

TranslatedSelect Translator::resultSelect(const tsql::Select& s, bool browse) {
  if (!s.compound.empty() || s.nested) return select(s);
  if (!s.with.empty() || s.maxRecursion) useWith(s.with, s.maxRecursion);
  const bool plain = !s.distinct && s.groupBy.empty() && !s.having;
  return simpleSelect(s, nullptr, true, nullptr, plain, browse && plain);
}

TranslatedSelect Translator::simpleSelect(const tsql::Select& s, const Scope* outer, bool withOrder,
                                          RecursiveMember* recursive, bool result, bool browse) {
  const bool keyed = keysWanted_;
  keysWanted_ = false;
  const int aggregatesBefore = aggregates_;
  const int windowsBefore = windowCalls_;
  // Window functions stand in the select list and the ORDER BY only.
  WindowPlace windows(windows_, Windows::Refused);
  Scope scope;
  scope.outer = outer;
  std::string from;
  // Only this select's own FROM may name the recursive CTE: not its subqueries, nor a derived
  // table inside it.
  RecursiveMember* const enclosing = member_;
  member_ = recursive;
  for (const auto& ref : s.from) {
    if (!from.empty()) from += ", ";
    tableRef(*ref, scope, from);
  }
  member_ = nullptr;
  TranslatedSelect out;
  std::vector<std::string> itemSql;
  std::vector<Found> found;  // result: each column's source column, none for an expression
  auto addColumn = [&](const std::string& name, const DataType& type, bool nullable,
                       const std::string& sql) {
    std::string expression = ordered(sql, type);
    itemSql.push_back(expression);
    out.columns.push_back({name, type, nullable});
  };
  windows_ = Windows::Allowed;
  for (const tsql::SelectItem& item : s.items) {
    if (item.star) {
      bool matched = false;
      for (const Source& src : scope.sources) {
        if (!item.starQualifier.empty() && !eqCi(src.exposed, item.starQualifier)) continue;
        matched = true;
        for (const SourceColumn& c : src.columns) {
          addColumn(c.name, c.type, c.nullable, c.sql);
          if (result) found.push_back({&src, &c});
        }
      }
      if (scope.sources.empty()) fail(263);
      if (!matched) fail(107, {item.starQualifier});
      continue;
    }
    Typed t = expr(*item.expr, scope);
    if (t.nullLiteral) {
      t.sql = "NULL";
      out.nullOnly.resize(out.columns.size() + 1, false);
      out.nullOnly.back() = true;
    }
    addColumn(item.alias.empty() ? t.name : item.alias, t.type, t.nullable || t.nullLiteral, t.sql);
    if (result) {
      const auto* ref = item.expr->as<tsql::ColumnExpr>();
      found.push_back(ref ? findColumn(ref->name, scope) : Found{nullptr, nullptr});
    }
  }
  windows_ = Windows::Refused;
  if (result) addOrigins(out, itemSql, scope, found, browse, keyed);
  if (s.distinct)
    for (const ColumnInfo& c : out.columns)
      if (c.type.id == TypeId::Xml) fail(421);
  std::string sql = s.distinct ? "SELECT DISTINCT " : "SELECT ";
  for (size_t i = 0; i < itemSql.size(); ++i) {
    if (i) sql += ", ";
    sql += itemSql[i] + (i < out.columns.size() ? " AS c" : " AS p") + std::to_string(i + 1);
  }
  if (recursive && !recursive->alias.empty()) sql += ", " + recursionLevel(recursive->alias) + " AS d";
  std::vector<std::string> rowids;
  if (keyed && !s.distinct && s.groupBy.empty() && !s.having && aggregates_ == aggregatesBefore) {
    out.keyColumn = static_cast<int>(itemSql.size());
    for (const Source& src : scope.sources) {
      if (!src.table || src.rowid.empty()) continue;
      out.keyTables.push_back(src.table->sqlName());
      rowids.push_back(src.rowid);
      sql += ", " + src.rowid + " AS k" + std::to_string(out.keyTables.size());
    }
  }
  const std::string keyedColumns = rowids.empty() || windowCalls_ != windowsBefore ? "" : sql;
  if (!from.empty()) sql += " FROM " + from;
  if (s.where) sql += " WHERE " + expr(*s.where, scope).sql;
  for (size_t i = 0; i < s.groupBy.size(); ++i) {
    sql += i ? ", " : " GROUP BY ";
    Typed g = expr(*s.groupBy[i], scope);
    if (g.type.id == TypeId::Xml) fail(305);
    sql += ordered(g.sql, g.type);
  }
  if (s.having) sql += " HAVING " + expr(*s.having, scope).sql;
  if (withOrder) {
    windows_ = Windows::Allowed;
    sql += orderBy(s.orderBy, &scope, out.columns, itemSql);
    windows_ = Windows::Refused;
    sql += rowLimit(s.top.get(), s.offset.get(), s.fetch.get(), scope);
  } else if (s.top) {
    // One operand of a chain: SQLite takes no LIMIT there but in a subquery.
    sql = "SELECT * FROM (" + sql + rowLimit(s.top.get(), nullptr, nullptr, scope) + ") AS " + newAlias();
  }
  member_ = enclosing;
  out.sql = std::move(sql);
  if (!keyedColumns.empty() && bindings_.size() + rowids.size() <= kMaxBindings) {
    // A row an outer join found nothing for has the NULL rowid there.
    out.refetchSql = keyedColumns + " FROM " + from;
    for (size_t k = 0; k < rowids.size(); ++k)
      out.refetchSql += (k ? " AND " : " WHERE ") + rowids[k] + " IS " + bind(Cell{});
  }
  return out;
}

TranslatedSelect Translator::keyedSelect(const tsql::Select& s) {
  keysWanted_ = s.compound.empty() && !s.nested && s.with.empty();
  TranslatedSelect q = resultSelect(s);
  keysWanted_ = false;
  return q;
}

TranslatedSelect Translator::select(const tsql::Select& s, const Scope* outer) {
  if (!s.with.empty() || s.maxRecursion) useWith(s.with, s.maxRecursion);
  if (s.compound.empty() && !s.nested) return simpleSelect(s, outer, true);
  TranslatedSelect q = chain(s, s.compound.size(), outer);
  Scope none;
  q.sql += orderBy(s.orderBy, nullptr, q.columns, {}) + rowLimit(nullptr, s.offset.get(), s.fetch.get(), none);
  return q;
}

// Operand 0 of `s` (its own clauses, or the query in parentheses) and the first `operands` of
// its chain, without the chain's ORDER BY. Columns take the type all operands have together,
// and an operand whose value would compare or sort otherwise in SQLite (an int beside a
// decimal, a string beside a date) is converted to it; EXCEPT and INTERSECT give the left
// side's rows, and so its nullability.
TranslatedSelect Translator::chain(const tsql::Select& s, size_t operands, const Scope* outer) {
  std::vector<TranslatedSelect> parts;
  parts.push_back(s.nested ? operand(*s.nested, outer) : simpleSelect(s, outer, false));
  TranslatedSelect out;
  out.columns = parts[0].columns;
  out.nullOnly = parts[0].nullOnly;
  out.nullOnly.resize(out.columns.size(), false);
  auto nullOnly = [](const TranslatedSelect& q, size_t i) { return i < q.nullOnly.size() && q.nullOnly[i]; };
  for (size_t k = 0; k < operands; ++k) {
    const tsql::SetOperand& next = s.compound[k];
    const TranslatedSelect& q = parts.emplace_back(operand(*next.query, outer));
    if (q.columns.size() != out.columns.size()) fail(205);
    for (size_t i = 0; i < out.columns.size(); ++i) {
      ColumnInfo& c = out.columns[i];
      if (out.nullOnly[i]) c.type = q.columns[i].type;
      else if (!nullOnly(q, i)) c.type = types::dominant(c.type, q.columns[i].type);
      out.nullOnly[i] = out.nullOnly[i] && nullOnly(q, i);
      if (next.op == tsql::SetOp::Union || next.op == tsql::SetOp::UnionAll)
        c.nullable = c.nullable || q.columns[i].nullable;
    }
  }
  auto kind = [](tsql::TypeId id) { return id == TypeId::Numeric ? TypeId::Decimal : id; };
  for (size_t k = 0; k < parts.size(); ++k) {
    const TranslatedSelect& q = parts[k];
    if (k) {
      static constexpr const char* kOperators[] = {" UNION ", " UNION ALL ", " EXCEPT ", " INTERSECT "};
      out.sql += kOperators[static_cast<int>(s.compound[k - 1].op)];
    }
    bool converts = false;
    for (size_t i = 0; i < q.columns.size() && !converts; ++i) {
      const tsql::DataType &from = q.columns[i].type, &to = out.columns[i].type;
      converts = !nullOnly(q, i) && kind(from.id) != kind(to.id) && !(types::isString(from.id) && types::isString(to.id));
    }
    if (!converts) {
      out.sql += q.sql;
      continue;
    }
    const std::string a = newAlias();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < q.columns.size(); ++i) {
      Typed column = typed(q.columns[i].type, a + ".c" + std::to_string(i + 1));
      if (i) sql += ", ";
      sql += ordered(convert(column, out.columns[i].type, ConvertMode::Implicit), out.columns[i].type) + " AS c" +
             std::to_string(i + 1);
    }
    out.sql += sql + " FROM (" + q.sql + ") AS " + a;
  }
  return out;
}

// One operand of a chain as SQLite chains it: a plain select as it is, anything with a chain or
// an ORDER BY of its own through a subquery.
TranslatedSelect Translator::operand(const tsql::Select& s, const Scope* outer) {
  if (s.compound.empty() && !s.nested && s.orderBy.empty()) return simpleSelect(s, outer, false);
  TranslatedSelect q = select(s, outer);
  q.sql = "SELECT * FROM (" + q.sql + ") AS " + newAlias();
  return q;
}

}  // namespace engine
