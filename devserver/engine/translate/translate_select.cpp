// Queries: FROM sources (tables, catalog views, derived tables, joins), the select list,
// WHERE, GROUP BY, HAVING, ORDER BY, TOP and UNION; column references resolved through the
// scopes of the query and its outer queries; subqueries inside expressions.

#include "engine/translate/translator.h"

#include "engine/catalog/catalog_views.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {
using namespace translate;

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
    left = convert(a, common, ConvertMode::Implicit);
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
    const tsql::QualifiedName name = tableName(ref.name);
    source.exposed = ref.alias.empty() ? ref.name.object() : ref.alias;
    int64_t dbid = databaseOf(name);
    std::string schema = name.parts.size() >= 2 ? name.parts[name.parts.size() - 2] : "";
    std::optional<CatalogView> view = catalogView(catalog_, schema, name.object(), dbid);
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
      } else {
        auto object = uid ? catalog_.findObject(dbid, *uid, name.object()) : std::nullopt;
        if (!object || object->xtype != "V") fail(208, {written(name)});
        TranslatedSelect inner = this->view(*object);
        for (size_t i = 0; i < inner.columns.size(); ++i) {
          source.columns.push_back({inner.columns[i].name, inner.columns[i].type,
                                    inner.columns[i].nullable, alias + ".c" + std::to_string(i + 1)});
        }
        sql += "(" + inner.sql + ") AS " + alias;
      }
    }
  }
  scope.sources.push_back(std::move(source));
}

// A view reads as the derived table of its query, its names resolved in the view's own
// database; its bindings and aliases continue this statement's.
TranslatedSelect Translator::view(const ObjectMeta& view) {
  if (viewDepth_ >= kMaxViewNesting) fail(217, {std::to_string(kMaxViewNesting)});
  auto parsed = tsql::parseBatch(view.definition);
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
  TranslatedSelect q = inner.select(*module->query);
  bindings_ = std::move(inner.bindings_);
  aliases_ = inner.aliases_;
  for (size_t i = 0; i < module->viewColumns.size() && i < q.columns.size(); ++i)
    q.columns[i].name = module->viewColumns[i];
  return q;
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
      sql += itemSql.empty() ? "c" + std::to_string(position + 1) : itemSql[position];
    } else {
      if (!scope) fail(104);
      Typed t = expr(e, *scope);
      sql += ordered(t.sql, t.type);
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
    std::string expression = ordered(sql, type);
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
    sql += ordered(g.sql, g.type);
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
