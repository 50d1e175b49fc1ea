// The control-of-flow statements beyond IF and BEGIN ... END: WHILE with BREAK and CONTINUE,
// GOTO and labels, RETURN, TRY ... CATCH, RAISERROR, THROW and WAITFOR.

#include "sql/lexer.h"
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
  ++loops_;
  stmt.body = parseStatement();
  --loops_;
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseLoopExit(int line, bool isBreak) {
  next();
  if (loops_ == 0) {
    const char* word = isBreak ? "BREAK" : "CONTINUE";
    throw ParseFailure{compileError(isBreak ? 135 : 136,
                                    std::string("Cannot use a ") + word +
                                        " statement outside the scope of a WHILE statement.",
                                    line)};
  }
  if (isBreak) return makeStmt(line, BreakStmt{});
  return makeStmt(line, ContinueStmt{});
}

// Labels are the batch's (or the procedure's) wherever they stand, unique in it.
StmtPtr Parser::parseLabel(int line) {
  std::string name = next().value;
  next();  // ':'
  std::string upper = upperAscii(name);
  for (const std::string& known : labels_) {
    if (known == upper) {
      throw ParseFailure{compileError(132,
                                      "The label '" + name +
                                          "' has already been declared. Label names must be unique within a "
                                          "query batch or stored procedure.",
                                      line)};
    }
  }
  labels_.push_back(std::move(upper));
  return makeStmt(line, LabelStmt{std::move(name)});
}

StmtPtr Parser::parseGoto(int line) {
  next();
  std::string label = parseSimpleName();
  gotos_.emplace_back(label, line);
  return makeStmt(line, GotoStmt{std::move(label)});
}

void Parser::checkGotoTargets() const {
  for (const auto& [label, line] : gotos_) {
    bool found = false;
    for (const std::string& known : labels_) found = found || known == upperAscii(label);
    if (!found) {
      throw ParseFailure{compileError(
          133, "A GOTO statement references the label '" + label + "' but the label has not been declared.",
          line)};
    }
  }
}

StmtPtr Parser::parseWaitFor(int line) {
  next();
  if (acceptSymbol("(")) {
    if (!peek().isWord("RECEIVE")) fail();
    StmtPtr receive = parseReceive(line);
    expectSymbol(")");
    ReceiveStmt& stmt = *receive->as<ReceiveStmt>();
    stmt.wait = true;
    if (acceptSymbol(",")) {
      if (!acceptWord("TIMEOUT")) fail();
      stmt.timeout = parseExpr();
    }
    return receive;
  }
  WaitForStmt stmt;
  if (acceptWord("TIME")) {
    stmt.time = true;
  } else if (!acceptWord("DELAY")) {
    fail();
  }
  stmt.delay = parseExpr();
  return makeStmt(line, std::move(stmt));
}

// RECEIVE [TOP (n)] select list FROM queue; RECEIVE is no reserved word.
StmtPtr Parser::parseReceive(int line) {
  next();
  ReceiveStmt stmt;
  if (acceptKeyword("TOP")) {
    expectSymbol("(");
    stmt.top = parseExpr();
    expectSymbol(")");
  }
  Select list;
  do {
    parseSelectItem(list);
  } while (acceptSymbol(","));
  stmt.items = std::move(list.items);
  expectKeyword("FROM");
  stmt.queue = parseQualifiedName();
  return makeStmt(line, std::move(stmt));
}

// RETURN takes a value only when an expression follows; `RETURN SELECT ...` is two statements.
StmtPtr Parser::parseReturn(int line) {
  next();
  ReturnStmt stmt;
  const Token& token = peek();
  bool value = false;
  switch (token.kind) {
    case TokenKind::Integer: case TokenKind::Number: case TokenKind::Float: case TokenKind::Money: case TokenKind::Variable:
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
  unterminated_ = false;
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
