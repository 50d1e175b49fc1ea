// SELECT: the select list, FROM with joins, derived tables and table value constructors, the
// filtering and grouping clauses, UNION / EXCEPT / INTERSECT chains, ORDER BY with OFFSET and
// FETCH.
//
// APPLY and PIVOT are not part of the subset; table hints are read and dropped. WITH and
// OPTION belong to the statement (parse_statement.cpp).

#include "sql/parser_impl.h"

namespace tsql {

// A query expression: operands joined by UNION [ALL], EXCEPT and INTERSECT, then ORDER BY
// [OFFSET n ROWS [FETCH NEXT m ROWS ONLY]] for the whole.
std::unique_ptr<Select> Parser::parseQuery() {
  DepthGuard guard(*this);
  std::unique_ptr<Select> select = parseQueryTerm();
  for (;;) {
    SetOp op;
    const Token& word = peek();
    if (acceptKeyword("UNION")) {
      op = acceptKeyword("ALL") ? SetOp::UnionAll : SetOp::Union;
    } else if (acceptKeyword("EXCEPT") || acceptKeyword("INTERSECT")) {
      op = word.upper == "EXCEPT" ? SetOp::Except : SetOp::Intersect;
      if (peek().isKeyword("ALL")) throw ParseFailure{allNotSupported(word.upper, peek().line)};
    } else {
      break;
    }
    std::unique_ptr<Select> operand = parseQueryTerm();
    std::vector<SetOperand>& chain = select->compound;
    if (op == SetOp::Intersect && !chain.empty() && chain.back().op != SetOp::Intersect) {
      // a UNION b INTERSECT c is a UNION (b INTERSECT c): the INTERSECT takes b along.
      auto group = std::make_unique<Select>();
      group->line = chain.back().query->line;
      group->nested = std::move(chain.back().query);
      group->compound.push_back({op, std::move(operand)});
      chain.back().query = std::move(group);
    } else {
      chain.push_back({op, std::move(operand)});
    }
  }
  if (acceptKeyword("ORDER")) {
    parseOrderList(select->orderBy);
    if (acceptWord("OFFSET")) {
      select->offset = parseExpr();
      if (!acceptWord("ROWS") && !acceptWord("ROW")) fail();
      if (acceptKeyword("FETCH")) {
        if (!acceptWord("NEXT") && !acceptWord("FIRST")) fail();
        select->fetch = parseExpr();
        if (!acceptWord("ROWS") && !acceptWord("ROW")) fail();
        if (!acceptWord("ONLY")) fail();
      }
    }
  }
  return select;
}

void Parser::parseOrderList(std::vector<OrderItem>& items) {
  expectKeyword("BY");
  do {
    OrderItem item;
    item.expr = parseExpr();
    if (acceptKeyword("DESC")) {
      item.descending = true;
    } else {
      acceptKeyword("ASC");
    }
    items.push_back(std::move(item));
  } while (acceptSymbol(","));
}

// One operand of a chain: a SELECT, or a query expression in parentheses.
std::unique_ptr<Select> Parser::parseQueryTerm() {
  if (!peek().isSymbol("(")) return parseSelectCore();
  DepthGuard guard(*this);
  next();
  std::unique_ptr<Select> inner = parseQuery();
  expectSymbol(")");
  if (inner->compound.empty() && inner->orderBy.empty() && !inner->nested) return inner;
  auto group = std::make_unique<Select>();
  group->line = inner->line;
  group->nested = std::move(inner);
  return group;
}

std::unique_ptr<Select> Parser::parseSelectCore() {
  if (!peek().isKeyword("SELECT")) fail();
  auto select = std::make_unique<Select>();
  select->line = next().line;
  if (acceptKeyword("DISTINCT")) {
    select->distinct = true;
  } else {
    acceptKeyword("ALL");
  }
  if (acceptKeyword("TOP")) {
    if (peek().isSymbol("(")) {
      next();
      select->top = parseExpr();
      expectSymbol(")");
    } else {
      if (peek().kind != TokenKind::Integer && peek().kind != TokenKind::Number) fail();
      select->top = parsePrimary();
    }
    select->topPercent = acceptKeyword("PERCENT");
  }
  do {
    parseSelectItem(*select);
  } while (acceptSymbol(","));
  if (acceptKeyword("INTO")) select->into = parseQualifiedName();
  if (acceptKeyword("FROM")) {
    do {
      select->from.push_back(parseTableSource());
    } while (acceptSymbol(","));
  }
  if (acceptKeyword("WHERE")) select->where = parseExpr();
  if (acceptKeyword("GROUP")) {
    expectKeyword("BY");
    do {
      select->groupBy.push_back(parseExpr());
    } while (acceptSymbol(","));
  }
  if (acceptKeyword("HAVING")) select->having = parseExpr();
  return select;
}

// `t.*`, `s.t.*`, `db..t.*`: looks ahead for a name ending in `.*` and takes it when found.
bool Parser::tryQualifiedStar(SelectItem& item) {
  size_t ahead = 0;
  QualifiedName qualifier;
  while (qualifier.parts.size() < 3) {
    bool named = isName(peek(ahead));
    qualifier.parts.push_back(named ? peek(ahead).value : std::string());
    if (named) ++ahead;
    if (!peek(ahead).isSymbol(".")) return false;
    ++ahead;
    if (peek(ahead).isSymbol("*")) {
      if (!named) return false;
      for (size_t i = 0; i <= ahead; ++i) next();
      item.star = true;
      item.starQualifier = qualifier.object();
      item.starQualifierName = std::move(qualifier);
      return true;
    }
  }
  return false;
}

void Parser::parseSelectItem(Select& select) {
  SelectItem item;
  if (acceptSymbol("*")) {
    item.star = true;
    select.items.push_back(std::move(item));
    return;
  }
  if (tryQualifiedStar(item)) {
    select.items.push_back(std::move(item));
    return;
  }
  const Token& first = peek();
  if (first.kind == TokenKind::Variable && peek(1).isSymbol("=")) {
    item.variable = std::string(next().text);
    next();
    item.expr = parseExpr();
  } else if ((isName(first) || first.kind == TokenKind::String) && peek(1).isSymbol("=")) {
    item.alias = next().value;
    next();
    item.expr = parseExpr();
  } else {
    item.expr = parseExpr();
    item.alias = parseOptionalAlias(true);
  }
  select.items.push_back(std::move(item));
}

std::string Parser::parseOptionalAlias(bool allowString) {
  bool as = acceptKeyword("AS");
  const Token& token = peek();
  // `name:` is the label of the next statement.
  if (!as && token.kind == TokenKind::Identifier && peek(1).isSymbol(":")) return std::string();
  if (isName(token) || (allowString && token.kind == TokenKind::String)) return next().value;
  if (as) fail();
  return std::string();
}

TableRefPtr Parser::parseTableSource() {
  DepthGuard guard(*this);
  TableRefPtr left = parseTablePrimary();
  // Each join nests the tree one level deeper on the left, so each counts as a level.
  std::vector<std::unique_ptr<DepthGuard>> joins;
  for (;;) {
    if (peek().isKeyword("JOIN") || peek().isKeyword("CROSS") || peek().isKeyword("INNER") ||
        peek().isKeyword("LEFT") || peek().isKeyword("RIGHT") || peek().isKeyword("FULL")) {
      joins.push_back(std::make_unique<DepthGuard>(*this));
    }
    auto join = std::make_unique<TableRef>();
    join->kind = TableRef::Kind::Join;
    if (peek().isKeyword("CROSS") && peek(1).isKeyword("JOIN")) {
      next();
      next();
      join->joinType = JoinType::Cross;
      join->left = std::move(left);
      join->right = parseTablePrimary();
      left = std::move(join);
      continue;
    }
    if (acceptKeyword("JOIN")) {
      join->joinType = JoinType::Inner;
    } else if (peek().isKeyword("INNER") && peek(1).isKeyword("JOIN")) {
      next();
      next();
      join->joinType = JoinType::Inner;
    } else if (peek().isKeyword("LEFT") || peek().isKeyword("RIGHT") || peek().isKeyword("FULL")) {
      const Token& side = peek();
      if (!(peek(1).isKeyword("JOIN") || (peek(1).isKeyword("OUTER") && peek(2).isKeyword("JOIN")))) {
        return left;
      }
      join->joinType = side.isKeyword("LEFT")    ? JoinType::Left
                       : side.isKeyword("RIGHT") ? JoinType::Right
                                                 : JoinType::Full;
      next();
      acceptKeyword("OUTER");
      next();
    } else {
      return left;
    }
    join->left = std::move(left);
    // The right side may itself hold joins whose ON clauses come first: a JOIN b JOIN c ON .. ON ..
    join->right = parseTableSource();
    expectKeyword("ON");
    join->on = parseExpr();
    left = std::move(join);
  }
}

TableRefPtr Parser::parseTablePrimary() {
  auto ref = std::make_unique<TableRef>();
  if (peek().isSymbol("(")) {
    DepthGuard guard(*this);
    next();
    if (peek().isKeyword("SELECT") || peek().isKeyword("VALUES")) {
      if (acceptKeyword("VALUES")) {
        ref->kind = TableRef::Kind::Values;
        parseValueRows(ref->rows);
      } else {
        ref->kind = TableRef::Kind::Derived;
        ref->derived = parseQuery();
      }
      expectSymbol(")");
      ref->alias = parseOptionalAlias(false);
      // SQL Server insists on a name for a derived table.
      if (ref->alias.empty()) fail();
      if (acceptSymbol("(")) {
        do {
          ref->columns.push_back(parseSimpleName());
        } while (acceptSymbol(","));
        expectSymbol(")");
      }
      return ref;
    }
    TableRefPtr inner = parseTableSource();
    expectSymbol(")");
    return inner;
  }
  ref->kind = TableRef::Kind::Named;
  ref->name = parseTableName();
  ref->alias = parseOptionalAlias(false);
  afterTable_ = pos_;
  skipTableHints();
  return ref;
}

// (a, b), (c, d), ... after VALUES.
void Parser::parseValueRows(std::vector<std::vector<ExprPtr>>& rows) {
  do {
    expectSymbol("(");
    std::vector<ExprPtr>& row = rows.emplace_back();
    do {
      row.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
  } while (acceptSymbol(","));
}

// WITH (NOLOCK, INDEX (ix), ...) after a table: read and dropped. Every session here reads a
// snapshot and writers queue for one lock, so no hint changes what a statement sees.
void Parser::skipTableHints() {
  if (peek().isKeyword("WITH") && peek(1).isSymbol("(")) {
    next();
    skipParenthesized();
  }
}

}  // namespace tsql
