// Expressions, by SQL Server's operator precedence from loosest to tightest: OR, AND, NOT,
// predicates (comparisons, IS NULL, LIKE, BETWEEN, IN), + - & | ^, * / %, unary + - ~.
//
// Boolean and scalar expressions share one grammar here; the engine rejects a misplaced
// predicate. A COLLATE clause binds tightest, to the operand before it. A function call may be
// followed by its window, OVER (...).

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

LiteralExpr::Kind literalKind(TokenKind kind) {
  using Kind = LiteralExpr::Kind;
  switch (kind) {
    case TokenKind::Integer: return Kind::Integer;
    case TokenKind::Number: return Kind::Number;
    case TokenKind::Float: return Kind::Float;
    case TokenKind::Money: return Kind::Money;
    case TokenKind::String: return Kind::String;
    case TokenKind::NString: return Kind::NString;
    default: return Kind::Hex;
  }
}

}  // namespace

ExprPtr Parser::makeExpr(ExprNode node, int line) {
  // Chains of a million terms are a few megabytes of text and a gigabyte of tree.
  if (++exprCount_ > options_.memoryBytes / sizeof(Expr)) throw ParseFailure{outOfMemory(line)};
  return std::make_unique<Expr>(std::move(node), line);
}

ExprPtr Parser::parseExpr() {
  DepthGuard guard(*this);
  return parseOr();
}

ExprPtr Parser::parseOr() {
  ExprPtr left = parseAnd();
  while (acceptKeyword("OR")) {
    left = makeBinary<LogicalExpr>(LogicalExpr::Op::Or, std::move(left), parseAnd());
  }
  return left;
}

ExprPtr Parser::parseAnd() {
  ExprPtr left = parseNot();
  while (acceptKeyword("AND")) {
    left = makeBinary<LogicalExpr>(LogicalExpr::Op::And, std::move(left), parseNot());
  }
  return left;
}

ExprPtr Parser::parseNot() {
  if (!peek().isKeyword("NOT")) return parsePredicate();
  DepthGuard guard(*this);
  int line = next().line;
  if (peek().isKeyword("EXISTS")) {
    ExprPtr exists = parsePredicate();
    exists->as<ExistsExpr>()->negated = true;
    return exists;
  }
  return makeExpr(NotExpr{parseNot()}, line);
}

ExprPtr Parser::parsePredicate() {
  if (peek().isKeyword("EXISTS")) {
    int line = next().line;
    return makeExpr(ExistsExpr{parseSubquery()}, line);
  }
  ExprPtr left = parseAdditive();
  int line = left->line;

  if (acceptKeyword("IS")) {
    IsNullExpr isNull;
    isNull.negated = acceptKeyword("NOT");
    expectKeyword("NULL");
    isNull.operand = std::move(left);
    return makeExpr(std::move(isNull), line);
  }
  if (isComparison(peek())) {
    std::string op(next().text);
    return makeBinary<ComparisonExpr>(std::move(op), std::move(left), parseAdditive());
  }

  bool negated = false;
  if (peek().isKeyword("NOT") &&
      (peek(1).isKeyword("LIKE") || peek(1).isKeyword("IN") || peek(1).isKeyword("BETWEEN"))) {
    next();
    negated = true;
  }
  if (acceptKeyword("LIKE")) {
    LikeExpr like;
    like.negated = negated;
    like.value = std::move(left);
    like.pattern = parseAdditive();
    if (acceptKeyword("ESCAPE")) like.escape = parseAdditive();
    return makeExpr(std::move(like), line);
  }
  if (acceptKeyword("BETWEEN")) {
    BetweenExpr between;
    between.negated = negated;
    between.value = std::move(left);
    between.low = parseAdditive();
    expectKeyword("AND");
    between.high = parseAdditive();
    return makeExpr(std::move(between), line);
  }
  if (acceptKeyword("IN")) {
    DepthGuard guard(*this);
    expectSymbol("(");
    if (peek().isKeyword("SELECT")) {
      InSubqueryExpr in;
      in.negated = negated;
      in.value = std::move(left);
      in.query = parseQuery();
      expectSymbol(")");
      return makeExpr(std::move(in), line);
    }
    InListExpr in;
    in.negated = negated;
    in.value = std::move(left);
    do {
      in.items.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
    return makeExpr(std::move(in), line);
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
    left = makeBinary<ArithmeticExpr>(std::move(op), std::move(left), parseMultiplicative());
  }
}

ExprPtr Parser::parseMultiplicative() {
  ExprPtr left = parseUnary();
  for (;;) {
    const Token& token = peek();
    if (!(token.isSymbol("*") || token.isSymbol("/") || token.isSymbol("%"))) return left;
    std::string op(next().text);
    left = makeBinary<ArithmeticExpr>(std::move(op), std::move(left), parseUnary());
  }
}

ExprPtr Parser::parseUnary() {
  const Token& token = peek();
  if (!(token.isSymbol("-") || token.isSymbol("+") || token.isSymbol("~"))) {
    ExprPtr operand = parsePrimary();
    if (acceptKeyword("COLLATE")) parseCollationName();
    return operand;
  }
  DepthGuard guard(*this);
  const int line = token.line;
  std::string op(next().text);
  return makeExpr(UnaryExpr{std::move(op), parseUnary()}, line);
}

std::unique_ptr<Select> Parser::parseSubquery() {
  DepthGuard guard(*this);
  expectSymbol("(");
  if (!peek().isKeyword("SELECT")) fail();
  auto query = parseQuery();
  expectSymbol(")");
  return query;
}

ExprPtr Parser::parsePrimary() {
  const Token& token = peek();
  int line = token.line;
  switch (token.kind) {
    case TokenKind::Integer:
    case TokenKind::Number:
    case TokenKind::Float:
    case TokenKind::Money:
    case TokenKind::String:
    case TokenKind::NString:
    case TokenKind::Binary: {
      LiteralExpr::Kind kind = literalKind(token.kind);
      return makeExpr(LiteralExpr{kind, next().value}, line);
    }
    case TokenKind::Variable:
      return makeExpr(VariableExpr{std::string(next().text)}, line);
    case TokenKind::Symbol:
      if (token.isSymbol("(")) {
        if (peek(1).isKeyword("SELECT")) return makeExpr(SubqueryExpr{parseSubquery()}, line);
        next();
        ExprPtr inner = parseExpr();
        expectSymbol(")");
        return inner;
      }
      if (token.isSymbol(".")) break;
      fail();
    case TokenKind::Keyword:
      return parseKeywordPrimary(line);
    case TokenKind::Identifier:
      if (token.upper == "CAST" && peek(1).isSymbol("(")) {
        next();
        return parseCast(line);
      }
      if (token.upper == "TRY_CAST" && peek(1).isSymbol("(")) {
        next();
        ExprPtr e = parseCast(line);
        e->as<CastExpr>()->tryConvert = true;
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
  return makeExpr(ColumnExpr{std::move(name)}, line);
}

// A primary that opens with a reserved word: NULL, CASE, CONVERT, the reserved words that still
// name functions, and the niladic functions written without parentheses.
ExprPtr Parser::parseKeywordPrimary(int line) {
  const Token& token = peek();
  if (token.isKeyword("NULL")) {
    next();
    return makeExpr(LiteralExpr{}, line);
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
    e->as<CastExpr>()->tryConvert = true;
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
    FunctionExpr niladic;
    niladic.name.parts.emplace_back(next().text);
    return makeExpr(std::move(niladic), line);
  }
  fail();
}

ExprPtr Parser::parseFunctionCall(QualifiedName name, int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  FunctionExpr call;
  call.name = std::move(name);
  if (acceptSymbol(")")) {
  } else if (peek().isSymbol("*") && peek(1).isSymbol(")")) {
    call.args.push_back(makeExpr(StarExpr{}, next().line));
    next();
  } else {
    if (acceptKeyword("DISTINCT")) {
      call.distinct = true;
    } else {
      acceptKeyword("ALL");
    }
    do {
      call.args.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  if (acceptKeyword("OVER")) call.over = parseWindow();
  return makeExpr(std::move(call), line);
}

std::unique_ptr<WindowSpec> Parser::parseWindow() {
  auto window = std::make_unique<WindowSpec>();
  expectSymbol("(");
  if (acceptWord("PARTITION")) {
    expectKeyword("BY");
    do {
      window->partitionBy.push_back(parseExpr());
    } while (acceptSymbol(","));
  }
  if (acceptKeyword("ORDER")) parseOrderList(window->orderBy);
  const bool rows = peek().isWord("ROWS");
  if (rows || peek().isWord("RANGE")) {
    next();
    WindowFrame& frame = window->frame.emplace();
    frame.unit = rows ? WindowFrame::Unit::Rows : WindowFrame::Unit::Range;
    using Bound = WindowFrame::Bound;
    if (acceptKeyword("BETWEEN")) {
      frame.start = parseFrameBound(frame.startRows);
      expectKeyword("AND");
      frame.end = parseFrameBound(frame.endRows);
      if (frame.start == Bound::UnboundedFollowing || frame.end == Bound::UnboundedPreceding) fail();
    } else {
      // The short form names the start; only a bound before the current row may stand alone.
      frame.start = parseFrameBound(frame.startRows);
      if (frame.start == Bound::Following || frame.start == Bound::UnboundedFollowing) fail();
    }
  }
  expectSymbol(")");
  return window;
}

WindowFrame::Bound Parser::parseFrameBound(std::string& rows) {
  using Bound = WindowFrame::Bound;
  if (acceptKeyword("CURRENT")) {
    if (!acceptWord("ROW")) fail();
    return Bound::CurrentRow;
  }
  const bool unbounded = acceptWord("UNBOUNDED");
  if (!unbounded) {
    if (peek().kind != TokenKind::Integer) fail();
    rows = next().value;
  }
  if (acceptWord("PRECEDING")) return unbounded ? Bound::UnboundedPreceding : Bound::Preceding;
  if (acceptWord("FOLLOWING")) return unbounded ? Bound::UnboundedFollowing : Bound::Following;
  fail();
}

ExprPtr Parser::parseCase(int line) {
  DepthGuard guard(*this);
  CaseExpr c;
  if (!peek().isKeyword("WHEN")) c.operand = parseExpr();
  if (!peek().isKeyword("WHEN")) fail();
  while (acceptKeyword("WHEN")) {
    c.whens.push_back(parseExpr());
    expectKeyword("THEN");
    c.thens.push_back(parseExpr());
  }
  if (acceptKeyword("ELSE")) c.elseExpr = parseExpr();
  expectKeyword("END");
  return makeExpr(std::move(c), line);
}

ExprPtr Parser::parseCast(int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  CastExpr cast;
  cast.value = parseExpr();
  expectKeyword("AS");
  cast.type = parseDataType(false, 1);
  expectSymbol(")");
  return makeExpr(std::move(cast), line);
}

ExprPtr Parser::parseConvert(int line) {
  DepthGuard guard(*this);
  expectSymbol("(");
  CastExpr cast;
  cast.type = parseDataType(false, 1);
  expectSymbol(",");
  cast.value = parseExpr();
  if (acceptSymbol(",")) cast.style = parseExpr();
  expectSymbol(")");
  return makeExpr(std::move(cast), line);
}

}  // namespace tsql
