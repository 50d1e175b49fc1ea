// The control-of-flow statements beyond IF and BEGIN ... END: WHILE with BREAK and CONTINUE,
// RETURN, TRY ... CATCH, RAISERROR and THROW. GOTO and labels are not part of the
// subset.

#include "sql/parser_impl.h"

namespace tsql {

namespace {

bool isWord(const Token& token, std::string_view upper) {
  return (token.kind == TokenKind::Identifier || token.kind == TokenKind::Keyword) && token.upper == upper;
}

}  // namespace

StmtPtr Parser::parseWhile(int line) {
  next();
  WhileStmt stmt;
  stmt.condition = parseExpr();
  stmt.body = parseStatement();
  return makeStmt(line, std::move(stmt));
}

// RETURN takes a value only when an expression follows; `RETURN SELECT ...` is two statements.
StmtPtr Parser::parseReturn(int line) {
  next();
  ReturnStmt stmt;
  const Token& token = peek();
  bool value = false;
  switch (token.kind) {
    case TokenKind::Integer: case TokenKind::Number: case TokenKind::Float: case TokenKind::Variable:
    case TokenKind::String: case TokenKind::NString: case TokenKind::Binary:
      value = true;
      break;
    case TokenKind::Symbol: value = token.text == "(" || token.text == "-" || token.text == "+"; break;
    case TokenKind::Keyword:
      value = token.upper == "NULL" || token.upper == "CASE" || token.upper == "CONVERT" ||
              token.upper == "COALESCE" || token.upper == "NULLIF";
      break;
    case TokenKind::Identifier: value = peek(1).isSymbol("("); break;
    default: break;
  }
  if (value) stmt.value = parseExpr();
  return makeStmt(line, std::move(stmt));
}

// After BEGIN: TRY statements END TRY BEGIN CATCH [statements] END CATCH.
StmtPtr Parser::parseTryCatch(int line) {
  next();  // TRY
  TryCatchStmt stmt;
  auto body = [this](std::vector<StmtPtr>& list, std::string_view end) {
    while (!(peek().isKeyword("END") && isWord(peek(1), end))) {
      if (atEnd()) fail();
      list.push_back(parseStatement());
    }
    next();
    next();
  };
  if (peek().isKeyword("END")) fail();
  body(stmt.tryBody, "TRY");
  acceptSymbol(";");
  expectKeyword("BEGIN");
  if (!isWord(peek(), "CATCH")) fail();
  next();
  body(stmt.catchBody, "CATCH");
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseRaiserror(int line) {
  next();
  RaiserrorStmt stmt;
  expectSymbol("(");
  do {
    stmt.args.push_back(parseExpr());
  } while (acceptSymbol(","));
  expectSymbol(")");
  if (stmt.args.size() < 3) fail();
  if (acceptKeyword("WITH")) {
    do {
      const Token& option = peek();
      if (isWord(option, "NOWAIT")) stmt.nowait = true;
      else if (isWord(option, "SETERROR")) stmt.setError = true;
      else if (!isWord(option, "LOG")) fail();
      next();
    } while (acceptSymbol(","));
  }
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseThrow(int line) {
  next();
  ThrowStmt stmt;
  const Token& token = peek();
  bool bare = atEnd() || token.isSymbol(";") || token.kind == TokenKind::Keyword;
  if (!bare) {
    do {
      stmt.args.push_back(parseExpr());
    } while (acceptSymbol(","));
    if (stmt.args.size() != 3) fail();
  }
  return makeStmt(line, std::move(stmt));
}

}  // namespace tsql
