// Expressions, by SQL Server's operator precedence from loosest to tightest: OR, AND, NOT,
// predicates (comparisons, IS NULL, LIKE, BETWEEN, IN), + - & | ^, * / %, unary + - ~.
//
// Boolean and scalar expressions share one grammar here; the engine rejects a misplaced
// predicate. COLLATE clauses and window functions are not part of the subset.

#include "sql/parser_impl.h"

namespace tsql {

namespace {

bool isComparison(const Token& token) {
  if (token.kind != TokenKind::Symbol) return false;
  static constexpr std::string_view kOps[] = {"=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"};
  for (std::string_view op : kOps) {
    if (token.text == op) return true;
  }
  return false;
}

ExprKind literalKind(TokenKind kind) {
  switch (kind) {
    case TokenKind::Integer: return ExprKind::Integer;
    case TokenKind::Number: return ExprKind::Number;
    case TokenKind::Float: return ExprKind::Float;
    case TokenKind::String: return ExprKind::String;
    case TokenKind::NString: return ExprKind::NString;
    default: return ExprKind::Binary;
  }
}

}  // namespace

ExprPtr Parser::makeExpr(ExprKind kind, int line) {
  // Chains of a million terms are a few megabytes of text and a gigabyte of tree.
  constexpr std::size_t kMaxExprs = kParseMemoryBytes / sizeof(Expr);
  if (++exprCount_ > kMaxExprs) throw ParseFailure{outOfMemory(line)};
  auto expr = std::make_unique<Expr>();
  expr->kind = kind;
  expr->line = line;
  return expr;
}

ExprPtr Parser::makeBinary(ExprKind kind, std::string op, ExprPtr left, ExprPtr right) {
  auto expr = makeExpr(kind, left->line);
  expr->op = std::move(op);
  expr->args.push_back(std::move(left));
  expr->args.push_back(std::move(right));
  return expr;
}

ExprPtr Parser::parseExpr() {
  DepthGuard guard(*this);
  return parseOr();
}

ExprPtr Parser::parseOr() {
  ExprPtr left = parseAnd();
  while (acceptKeyword("OR")) {
    left = makeBinary(ExprKind::Or, "", std::move(left), parseAnd());
  }
  return left;
}

ExprPtr Parser::parseAnd() {
  ExprPtr left = parseNot();
  while (acceptKeyword("AND")) {
    left = makeBinary(ExprKind::And, "", std::move(left), parseNot());
  }
  return left;
}

ExprPtr Parser::parseNot() {
  if (!peek().isKeyword("NOT")) return parsePredicate();
  DepthGuard guard(*this);
  int line = next().line;
  if (peek().isKeyword("EXISTS")) {
    ExprPtr exists = parsePredicate();
    exists->negated = true;
    return exists;
  }
  auto negation = makeExpr(ExprKind::Not, line);
  negation->args.push_back(parseNot());
  return negation;
}

ExprPtr Parser::parsePredicate() {
  if (peek().isKeyword("EXISTS")) {
    int line = next().line;
    return parseSubqueryExpr(ExprKind::Exists, line);
  }
  ExprPtr left = parseAdditive();
  int line = left->line;

  if (acceptKeyword("IS")) {
    auto expr = makeExpr(ExprKind::IsNull, line);
    expr->negated = acceptKeyword("NOT");
    expectKeyword("NULL");
    expr->args.push_back(std::move(left));
    return expr;
  }
  if (isComparison(peek())) {
    std::string op(next().text);
    return makeBinary(ExprKind::Compare, std::move(op), std::move(left), parseAdditive());
  }

  bool negated = false;
  if (peek().isKeyword("NOT") &&
      (peek(1).isKeyword("LIKE") || peek(1).isKeyword("IN") || peek(1).isKeyword("BETWEEN"))) {
    next();
    negated = true;
  }
  if (acceptKeyword("LIKE")) {
    auto expr = makeExpr(ExprKind::Like, line);
    expr->negated = negated;
    expr->args.push_back(std::move(left));
    expr->args.push_back(parseAdditive());
    if (acceptKeyword("ESCAPE")) expr->args.push_back(parseAdditive());
    return expr;
  }
  if (acceptKeyword("BETWEEN")) {
    auto expr = makeExpr(ExprKind::Between, line);
    expr->negated = negated;
    expr->args.push_back(std::move(left));
    expr->args.push_back(parseAdditive());
    expectKeyword("AND");
    expr->args.push_back(parseAdditive());
    return expr;
  }
  if (acceptKeyword("IN")) {
    DepthGuard guard(*this);
    expectSymbol("(");
    if (peek().isKeyword("SELECT")) {
      auto expr = makeExpr(ExprKind::InSubquery, line);
      expr->negated = negated;
      expr->args.push_back(std::move(left));
      expr->subquery = parseQuery();
      expectSymbol(")");
      return expr;
    }
    auto expr = makeExpr(ExprKind::InList, line);
    expr->negated = negated;
    expr->args.push_back(std::move(left));
    do {
      expr->args.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
    return expr;
  }
  return left;
}

ExprPtr Parser::parseAdditive() {
  ExprPtr left = parseMultiplicative();
  for (;;) {
    const Token& token = peek();
    if (!(token.isSymbol("+") || token.isSymbol("-") || token.isSymbol("&") ||
          token.isSymbol("|") || token.isSymbol("^"))) {
      return left;
    }
    std::string op(next().text);
    left = makeBinary(ExprKind::Binary_, std::move(op), std::move(left), parseMultiplicative());
  }
}

ExprPtr Parser::parseMultiplicative() {
  ExprPtr left = parseUnary();
  for (;;) {
    const Token& token = peek();
    if (!(token.isSymbol("*") || token.isSymbol("/") || token.isSymbol("%"))) return left;
    std::string op(next().text);
    left = makeBinary(ExprKind::Binary_, std::move(op), std::move(left), parseUnary());
  }
}

ExprPtr Parser::parseUnary() {
  const Token& token = peek();
  if (!(token.isSymbol("-") || token.isSymbol("+") || token.isSymbol("~"))) return parsePrimary();
  DepthGuard guard(*this);
  auto expr = makeExpr(ExprKind::Unary, token.line);
  expr->op = std::string(next().text);
  expr->args.push_back(parseUnary());
  return expr;
}

ExprPtr Parser::parseSubqueryExpr(ExprKind kind, int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  if (!peek().isKeyword("SELECT")) fail();
  auto expr = makeExpr(kind, line);
  expr->subquery = parseQuery();
  expectSymbol(")");
  return expr;
}

ExprPtr Parser::parsePrimary() {
  const Token& token = peek();
  int line = token.line;
  switch (token.kind) {
    case TokenKind::Integer:
    case TokenKind::Number:
    case TokenKind::Float:
    case TokenKind::String:
    case TokenKind::NString:
    case TokenKind::Binary: {
      ExprKind kind = literalKind(token.kind);
      auto expr = makeExpr(kind, line);
      expr->text = next().value;
      return expr;
    }
    case TokenKind::Variable: {
      auto expr = makeExpr(ExprKind::Variable, line);
      expr->text = std::string(next().text);
      return expr;
    }
    case TokenKind::Symbol:
      if (token.isSymbol("(")) {
        if (peek(1).isKeyword("SELECT")) return parseSubqueryExpr(ExprKind::Subquery, line);
        next();
        ExprPtr inner = parseExpr();
        expectSymbol(")");
        return inner;
      }
      if (token.isSymbol(".")) break;
      fail();
    case TokenKind::Keyword:
      if (token.isKeyword("NULL")) {
        next();
        return makeExpr(ExprKind::Null, line);
      }
      if (token.isKeyword("CASE")) {
        next();
        return parseCase(line);
      }
      if (token.isKeyword("CONVERT") && peek(1).isSymbol("(")) {
        next();
        return parseConvert(line);
      }
      if (token.isKeyword("TRY_CONVERT") && peek(1).isSymbol("(")) {
        next();
        ExprPtr e = parseConvert(line);
        e->tryConvert = true;
        return e;
      }
      // Reserved words that still name functions.
      if ((token.isKeyword("COALESCE") || token.isKeyword("NULLIF") || token.isKeyword("LEFT") ||
           token.isKeyword("RIGHT")) &&
          peek(1).isSymbol("(")) {
        QualifiedName name;
        name.parts.emplace_back(next().text);
        return parseFunctionCall(std::move(name), line);
      }
      // Niladic functions, written without parentheses.
      if (token.isKeyword("CURRENT_TIMESTAMP") || token.isKeyword("CURRENT_USER") ||
          token.isKeyword("SESSION_USER") || token.isKeyword("SYSTEM_USER") ||
          token.isKeyword("USER")) {
        auto expr = makeExpr(ExprKind::Function, line);
        expr->name.parts.emplace_back(next().text);
        return expr;
      }
      fail();
    case TokenKind::Identifier:
      if (token.upper == "CAST" && peek(1).isSymbol("(")) {
        next();
        return parseCast(line);
      }
      if (token.upper == "TRY_CAST" && peek(1).isSymbol("(")) {
        next();
        ExprPtr e = parseCast(line);
        e->tryConvert = true;
        return e;
      }
      break;
    case TokenKind::QuotedIdentifier:
      break;
    default:
      fail();
  }

  QualifiedName name = parseQualifiedName();
  if (peek().isSymbol("(")) return parseFunctionCall(std::move(name), line);
  auto expr = makeExpr(ExprKind::Column, line);
  expr->name = std::move(name);
  return expr;
}

ExprPtr Parser::parseFunctionCall(QualifiedName name, int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  auto expr = makeExpr(ExprKind::Function, line);
  expr->name = std::move(name);
  if (acceptSymbol(")")) return expr;
  if (peek().isSymbol("*") && peek(1).isSymbol(")")) {
    expr->args.push_back(makeExpr(ExprKind::Star, next().line));
    next();
    return expr;
  }
  if (acceptKeyword("DISTINCT")) {
    expr->distinct = true;
  } else {
    acceptKeyword("ALL");
  }
  do {
    expr->args.push_back(parseExpr());
  } while (acceptSymbol(","));
  expectSymbol(")");
  return expr;
}

ExprPtr Parser::parseCase(int line) {
  DepthGuard guard(*this);
  auto expr = makeExpr(ExprKind::Case, line);
  if (!peek().isKeyword("WHEN")) expr->operand = parseExpr();
  if (!peek().isKeyword("WHEN")) fail();
  while (acceptKeyword("WHEN")) {
    expr->whens.push_back(parseExpr());
    expectKeyword("THEN");
    expr->thens.push_back(parseExpr());
  }
  if (acceptKeyword("ELSE")) expr->elseExpr = parseExpr();
  expectKeyword("END");
  return expr;
}

ExprPtr Parser::parseCast(int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  auto expr = makeExpr(ExprKind::Cast, line);
  expr->args.push_back(parseExpr());
  expectKeyword("AS");
  expr->type = parseDataType(false, 1);
  expectSymbol(")");
  return expr;
}

ExprPtr Parser::parseConvert(int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  auto expr = makeExpr(ExprKind::Cast, line);
  expr->type = parseDataType(false, 1);
  expectSymbol(",");
  expr->args.push_back(parseExpr());
  if (acceptSymbol(",")) expr->args.push_back(parseExpr());
  expectSymbol(")");
  return expr;
}

}  // namespace tsql
