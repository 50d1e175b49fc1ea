// Statements and the batch: one statement after another, each optionally ended by `;`.
//
// Cursors are not part of the subset. CREATE, ALTER and DROP are in parse_definition.cpp,
// WHILE, TRY and the other control of flow in parse_control.cpp.

#include "sql/parser_impl.h"

namespace tsql {

namespace {

// SET options that take a value rather than ON or OFF.
bool takesValue(std::string_view option) {
  static constexpr std::string_view kOptions[] = {
      "TEXTSIZE", "ROWCOUNT", "DATEFIRST", "LOCK_TIMEOUT", "LANGUAGE", "DATEFORMAT",
      "DEADLOCK_PRIORITY", "QUERY_GOVERNOR_COST_LIMIT", "CONTEXT_INFO"};
  for (std::string_view candidate : kOptions) {
    if (candidate == option) return true;
  }
  return false;
}

// A batch may open with a procedure's name and no EXEC: "sp_datatype_info_100 -9,3". What
// follows the name must be able to follow a procedure call, so "x = 1" stays an error near x.
bool opensProcedureCall(const Token& name, const Token& after) {
  bool isName = name.kind == TokenKind::Identifier || name.kind == TokenKind::QuotedIdentifier;
  bool callFollows = after.kind != TokenKind::Symbol || after.text == "." || after.text == ";" ||
                     after.text == "-" || after.text == "+";
  return isName && callFollows;
}

}  // namespace

Batch Parser::parseBatch() {
  Batch batch;
  while (!atEnd()) {
    batchStart_ = batch.statements.empty();
    batch.statements.push_back(parseStatement());
  }
  checkGotoTargets();
  return batch;
}

StmtPtr Parser::parseStatement() {
  DepthGuard guard(*this);
  const Token& token = peek();
  int line = token.line;
  bool first = batchStart_;
  batchStart_ = false;
  // WITH also goes on the statement before it (a table hint, an option), so a WITH that opens a
  // statement needs the previous one ended by `;`.
  if (token.isKeyword("WITH") && unterminated_) {
    throw ParseFailure{unterminatedBeforeWith(afterTable_ == pos_, peek(1), line)};
  }
  unterminated_ = false;
  if (token.isSymbol(";")) {
    next();
    return makeStmt(line, EmptyStmt{});
  }
  StmtPtr stmt;
  // THROW is no reserved word.
  if (token.kind == TokenKind::Identifier && peek(1).isSymbol(":")) return parseLabel(line);
  if (token.kind == TokenKind::Identifier && token.upper == "THROW") stmt = parseThrow(line);
  else if (token.kind == TokenKind::Identifier && token.upper == "RECEIVE" && !peek(1).isSymbol(";") &&
           !peek(1).isSymbol(".") && peek(1).kind != TokenKind::End)
    stmt = parseReceive(line);
  else if (first && opensProcedureCall(token, peek(1))) stmt = parseExec(line, false);
  // (SELECT ...) UNION ...: a query that opens with a parenthesised operand.
  else if (token.isSymbol("(")) stmt = makeStmt(line, SelectStmt{parseStatementQuery()});
  else stmt = parseKeywordStatement(line, first);
  unterminated_ = !acceptSymbol(";");
  return stmt;
}

std::unique_ptr<Select> Parser::parseStatementQuery(bool* forBrowse) {
  std::unique_ptr<Select> query = parseQuery();
  if (forBrowse && peek().isKeyword("FOR") && peek(1).isKeyword("BROWSE")) {
    next();
    next();
    *forBrowse = true;
  }
  parseQueryHints(query->maxRecursion);
  return query;
}

void Parser::parseQueryHints(std::optional<int>& maxRecursion) {
  if (!acceptKeyword("OPTION")) return;
  expectSymbol("(");
  do {
    if (acceptWord("MAXRECURSION")) {
      const Token& value = peek();
      if (value.kind != TokenKind::Integer) fail();
      std::string_view digits = value.text;
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      if (digits.size() > 5 || std::stoi(std::string(digits)) > 32767) {
        throw ParseFailure{maxRecursionTooLarge(digits, value.line)};
      }
      maxRecursion = std::stoi(std::string(digits));
      next();
      continue;
    }
    if (peek().isSymbol(")") || peek().isSymbol(",")) fail();
    int depth = 0;
    while (!atEnd() && (depth > 0 || !(peek().isSymbol(",") || peek().isSymbol(")")))) {
      if (peek().isSymbol("(")) ++depth;
      if (peek().isSymbol(")")) --depth;
      next();
    }
  } while (acceptSymbol(","));
  expectSymbol(")");
}

std::vector<CommonTableExpr> Parser::parseCteList() {
  std::vector<CommonTableExpr> ctes;
  do {
    CommonTableExpr cte;
    cte.line = peek().line;
    cte.name = parseSimpleName();
    if (acceptSymbol("(")) {
      do {
        cte.columns.push_back(parseSimpleName());
      } while (acceptSymbol(","));
      expectSymbol(")");
    }
    expectKeyword("AS");
    expectSymbol("(");
    cte.query = parseQuery();
    expectSymbol(")");
    ctes.push_back(std::move(cte));
  } while (acceptSymbol(","));
  return ctes;
}

StmtPtr Parser::parseWith(int line) {
  next();
  std::vector<CommonTableExpr> ctes = parseCteList();
  const Token& token = peek();
  if (token.isKeyword("SELECT")) {
    std::unique_ptr<Select> query = parseStatementQuery();
    query->with = std::move(ctes);
    return makeStmt(line, SelectStmt{std::move(query)});
  }
  StmtPtr stmt;
  if (token.isKeyword("INSERT") && !peek(1).isKeyword("BULK")) {
    stmt = parseInsert(line);
    stmt->as<InsertStmt>()->with = std::move(ctes);
  } else if (token.isKeyword("UPDATE")) {
    stmt = parseUpdate(line);
    stmt->as<UpdateStmt>()->with = std::move(ctes);
  } else if (token.isKeyword("DELETE")) {
    stmt = parseDelete(line);
    stmt->as<DeleteStmt>()->with = std::move(ctes);
  } else if (token.isKeyword("MERGE")) {
    stmt = parseMerge(line);
    stmt->as<MergeStmt>()->with = std::move(ctes);
  } else {
    fail();
  }
  return stmt;
}

StmtPtr Parser::parseKeywordStatement(int line, bool first) {
  using Step = StmtPtr (*)(Parser&, int line, bool first);
  struct Entry {
    std::string_view word;
    Step parse;
  };
  static constexpr Entry kStatements[] = {
      {"SELECT", [](Parser& p, int line, bool) { return p.parseSelectStatement(line); }},
      {"WRITETEXT", [](Parser& p, int line, bool) { return p.parseWriteText(line); }},
      {"UPDATETEXT", [](Parser& p, int line, bool) { return p.parseUpdateText(line); }},
      {"READTEXT", [](Parser& p, int line, bool) { return p.parseReadText(line); }},
      {"WITH", [](Parser& p, int line, bool) { return p.parseWith(line); }},
      {"FETCH", [](Parser& p, int line, bool) { return p.parseFetch(line); }},
      {"OPEN", [](Parser& p, int line, bool) { return p.parseCursorAction(line, CursorStmt::Action::Open); }},
      {"CLOSE", [](Parser& p, int line, bool) { return p.parseCursorAction(line, CursorStmt::Action::Close); }},
      {"DEALLOCATE",
       [](Parser& p, int line, bool) { return p.parseCursorAction(line, CursorStmt::Action::Deallocate); }},
      {"INSERT", [](Parser& p, int line, bool) { return p.parseInsert(line); }},
      {"UPDATE", [](Parser& p, int line, bool) { return p.parseUpdate(line); }},
      {"DELETE", [](Parser& p, int line, bool) { return p.parseDelete(line); }},
      {"CREATE", [](Parser& p, int line, bool first) { return p.parseCreate(line, first); }},
      {"DROP", [](Parser& p, int line, bool) { return p.parseDrop(line); }},
      {"ALTER", [](Parser& p, int line, bool first) { return p.parseAlter(line, first); }},
      {"USE",
       [](Parser& p, int line, bool) {
         p.next();
         return makeStmt(line, UseStmt{p.parseSimpleName()});
       }},
      {"IF", [](Parser& p, int line, bool) { return p.parseIf(line); }},
      {"BEGIN", [](Parser& p, int line, bool) { return p.parseBegin(line); }},
      {"COMMIT", [](Parser& p, int line, bool) { return p.parseTransactionEnd<CommitTranStmt>(line); }},
      {"ROLLBACK", [](Parser& p, int line, bool) { return p.parseTransactionEnd<RollbackTranStmt>(line); }},
      {"SAVE",
       [](Parser& p, int line, bool) {
         p.next();
         if (!p.acceptKeyword("TRAN")) p.expectKeyword("TRANSACTION");
         std::optional<std::string> name = p.acceptTransactionName();
         if (!name) p.fail();
         return makeStmt(line, SaveTranStmt{*name});
       }},
      {"EXEC", [](Parser& p, int line, bool) { return p.parseExec(line); }},
      {"EXECUTE", [](Parser& p, int line, bool) { return p.parseExec(line); }},
      {"PRINT",
       [](Parser& p, int line, bool) {
         p.next();
         return makeStmt(line, PrintStmt{p.parseExpr()});
       }},
      {"WAITFOR", [](Parser& p, int line, bool) { return p.parseWaitFor(line); }},
      {"SET", [](Parser& p, int line, bool) { return p.parseSet(line); }},
      {"DECLARE", [](Parser& p, int line, bool) { return p.parseDeclare(line); }},
      {"WHILE", [](Parser& p, int line, bool) { return p.parseWhile(line); }},
      {"BREAK", [](Parser& p, int line, bool) { return p.parseLoopExit(line, true); }},
      {"CONTINUE", [](Parser& p, int line, bool) { return p.parseLoopExit(line, false); }},
      {"GOTO", [](Parser& p, int line, bool) { return p.parseGoto(line); }},
      {"TRUNCATE", [](Parser& p, int line, bool) { return p.parseTruncate(line); }},
      {"MERGE", [](Parser& p, int line, bool) { return p.parseMerge(line); }},
      {"RETURN", [](Parser& p, int line, bool) { return p.parseReturn(line); }},
      {"RAISERROR", [](Parser& p, int line, bool) { return p.parseRaiserror(line); }},
  };
  const Token& token = peek();
  if (token.kind != TokenKind::Keyword) fail();
  for (const Entry& entry : kStatements) {
    if (entry.word == token.upper) return entry.parse(*this, line, first);
  }
  fail();
}

// INSERT BULK t (c1 type [COLLATE x] [NULL], ...) [WITH (option [= value | (...)], ...)]: only
// the column names and option names are kept, so a column's type is skipped to its comma.
StmtPtr Parser::parseInsertBulk(int line) {
  InsertBulkStmt stmt;
  stmt.table = parseQualifiedName();
  auto skipTo = [this](std::initializer_list<const char*> ends) {
    int depth = 0;
    while (!atEnd()) {
      const Token& t = peek();
      if (depth == 0) {
        for (const char* end : ends)
          if (t.isSymbol(end)) return;
      }
      if (t.isSymbol("(")) ++depth;
      if (t.isSymbol(")")) --depth;
      next();
    }
  };
  if (acceptSymbol("(")) {
    do {
      stmt.columns.push_back(parseSimpleName());
      skipTo({",", ")"});
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  if (acceptKeyword("WITH")) {
    expectSymbol("(");
    do {
      std::string option = std::string(next().upper);
      stmt.options.push_back(option);
      skipTo({",", ")"});
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  return makeStmt(line, std::move(stmt));
}

// The `table.column pointer` the text statements open with.
void Parser::parseTextTarget(QualifiedName& column, ExprPtr& pointer) {
  column = parseQualifiedName();
  if (column.parts.size() < 2) fail();
  pointer = parseUnary();
}

// WRITETEXT [BULK] table.column pointer [TIMESTAMP = 0x...] [WITH LOG] [data]
StmtPtr Parser::parseWriteText(int line) {
  next();
  WriteTextStmt stmt;
  stmt.bulk = acceptKeyword("BULK");
  parseTextTarget(stmt.column, stmt.pointer);
  if (stmt.bulk && acceptWord("TIMESTAMP")) {
    expectSymbol("=");
    parseUnary();
  }
  if (acceptKeyword("WITH")) {
    if (!acceptWord("LOG")) fail();
  }
  if (!stmt.bulk) stmt.data = parseUnary();
  return makeStmt(line, std::move(stmt));
}

// UPDATETEXT [BULK] table.column pointer offset delete_length [WITH LOG] [data | table.column pointer]
StmtPtr Parser::parseUpdateText(int line) {
  next();
  if (acceptKeyword("BULK")) fail();
  UpdateTextStmt stmt;
  parseTextTarget(stmt.column, stmt.pointer);
  stmt.offset = parseUnary();
  stmt.deleteLength = parseUnary();
  if (acceptKeyword("WITH")) {
    if (!acceptWord("LOG")) fail();
  }
  if (isName(peek()) && peek(1).isSymbol(".")) {
    stmt.sourceColumn = parseQualifiedName();
    stmt.sourcePointer = parseUnary();
  } else if (!atEnd() && !peek().isSymbol(";") && peek().kind != TokenKind::Keyword) {
    stmt.data = parseUnary();
  } else if (peek().isKeyword("NULL")) {
    stmt.data = parseUnary();
  }
  return makeStmt(line, std::move(stmt));
}

// READTEXT table.column pointer offset size [HOLDLOCK]
StmtPtr Parser::parseReadText(int line) {
  next();
  ReadTextStmt stmt;
  parseTextTarget(stmt.column, stmt.pointer);
  stmt.offset = parseUnary();
  stmt.size = parseUnary();
  acceptKeyword("HOLDLOCK");
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseInsert(int line) {
  next();
  if (acceptKeyword("BULK")) return parseInsertBulk(line);
  InsertStmt stmt;
  acceptKeyword("INTO");
  stmt.table = parseTableName();
  skipTableHints();
  if (peek().isSymbol("(") && !peek(1).isKeyword("SELECT")) {
    next();
    do {
      stmt.columns.push_back(parseSimpleName());
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  if (acceptKeyword("VALUES")) {
    parseValueRows(stmt.values);
    // A table value constructor elsewhere has no such bound.
    if (stmt.values.size() > 1000) throw ParseFailure{tooManyRowValues(line)};
  } else if (peek().isKeyword("DEFAULT") && peek(1).isKeyword("VALUES")) {
    next();
    next();
    stmt.defaultValues = true;
  } else if (peek().isKeyword("SELECT")) {
    stmt.query = parseQuery();
  } else if (peek().isSymbol("(") && peek(1).isKeyword("SELECT")) {
    DepthGuard guard(*this);
    next();
    stmt.query = parseQuery();
    expectSymbol(")");
  } else {
    fail();
  }
  parseQueryHints(stmt.maxRecursion);
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseUpdate(int line) {
  next();
  UpdateStmt stmt;
  stmt.table = parseTableName();
  skipTableHints();
  expectKeyword("SET");
  parseAssignments(stmt.assignments);
  parseFromAndWhere(stmt.from, stmt.where, stmt.currentOf);
  parseQueryHints(stmt.maxRecursion);
  return makeStmt(line, std::move(stmt));
}

// The optional `FROM sources` and `WHERE condition` (or `WHERE CURRENT OF cursor`) that end
// UPDATE and DELETE.
void Parser::parseFromAndWhere(std::vector<TableRefPtr>& from, ExprPtr& where, CurrentOf& currentOf) {
  if (acceptKeyword("FROM")) {
    do {
      from.push_back(parseTableSource());
    } while (acceptSymbol(","));
  }
  if (!acceptKeyword("WHERE")) return;
  if (!(peek().isKeyword("CURRENT") && peek(1).isKeyword("OF"))) {
    where = parseExpr();
    return;
  }
  next();
  next();
  if (peek().kind == TokenKind::Identifier && peek().upper == "GLOBAL" &&
      (peek(1).kind == TokenKind::Identifier || peek(1).kind == TokenKind::QuotedIdentifier)) {
    next();
    currentOf.global = true;
  }
  if (peek().kind == TokenKind::Variable) currentOf.cursor = next().value;
  else currentOf.cursor = parseSimpleName();
}

// SELECT ... [FOR BROWSE | FOR UPDATE [OF column, ...] | FOR READ ONLY] [OPTION (...)]
StmtPtr Parser::parseSelectStatement(int line) {
  SelectStmt stmt;
  stmt.query = parseQuery();
  if (peek().isKeyword("FOR") && peek(1).isKeyword("BROWSE")) {
    next();
    next();
    stmt.forBrowse = true;
  } else if (peek().isKeyword("FOR") && peek(1).isKeyword("UPDATE")) {
    next();
    next();
    stmt.cursorUse.kind = CursorUse::Kind::Update;
    if (acceptKeyword("OF")) {
      do {
        stmt.cursorUse.columns.push_back(parseQualifiedName().object());
      } while (acceptSymbol(","));
    }
  } else if (peek().isKeyword("FOR") && peek(1).isKeyword("READ")) {
    next();
    next();
    if (!(peek().kind == TokenKind::Identifier && peek().upper == "ONLY")) fail();
    next();
    stmt.cursorUse.kind = CursorUse::Kind::ReadOnly;
  }
  parseQueryHints(stmt.query->maxRecursion);
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseDelete(int line) {
  next();
  DeleteStmt stmt;
  acceptKeyword("FROM");
  stmt.table = parseTableName();
  afterTable_ = pos_;
  skipTableHints();
  parseFromAndWhere(stmt.from, stmt.where, stmt.currentOf);
  parseQueryHints(stmt.maxRecursion);
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseIf(int line) {
  next();
  IfStmt stmt;
  stmt.condition = parseExpr();
  stmt.thenStmt = parseStatement();
  if (acceptKeyword("ELSE")) {
    unterminated_ = false;
    stmt.elseStmt = parseStatement();
  }
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseBegin(int line) {
  next();
  if (peek().isKeyword("TRAN") || peek().isKeyword("TRANSACTION") ||
      peek().isKeyword("DISTRIBUTED")) {
    if (acceptKeyword("DISTRIBUTED")) {
      if (!acceptKeyword("TRAN")) expectKeyword("TRANSACTION");
    } else {
      next();
    }
    return makeStmt(line, BeginTranStmt{acceptTransactionName().value_or("")});
  }
  if (peek().kind == TokenKind::Identifier && peek().upper == "TRY") return parseTryCatch(line);
  BlockStmt stmt;
  // SQL Server rejects an empty BEGIN END.
  if (peek().isKeyword("END")) fail();
  while (!peek().isKeyword("END")) {
    if (atEnd()) fail();
    stmt.body.push_back(parseStatement());
  }
  next();
  return makeStmt(line, std::move(stmt));
}

template <class End>
StmtPtr Parser::parseTransactionEnd(int line) {
  next();
  std::string name;
  if (acceptKeyword("TRAN") || acceptKeyword("TRANSACTION")) {
    name = acceptTransactionName().value_or("");
  } else {
    acceptWord("WORK");
  }
  return makeStmt(line, End{std::move(name)});
}

// A transaction or savepoint name after TRAN: a name, [quoted] or "quoted", or a variable.
std::optional<std::string> Parser::acceptTransactionName() {
  const Token& token = peek();
  if (token.kind == TokenKind::Identifier || token.kind == TokenKind::Variable) return std::string(next().text);
  if (token.kind == TokenKind::QuotedIdentifier) return next().value;
  return std::nullopt;
}

StmtPtr Parser::parseExec(int line, bool keyword) {
  if (keyword) next();
  if (acceptSymbol("(")) {
    DepthGuard guard(*this);
    // Only string literals and variables joined by + may stand here, as in SQL Server.
    auto piece = [this]() {
      const Token& token = peek();
      if (token.kind != TokenKind::String && token.kind != TokenKind::NString &&
          token.kind != TokenKind::Variable) {
        fail();
      }
      return parsePrimary();
    };
    ExprPtr text = piece();
    while (peek().isSymbol("+")) {
      next();
      const int textLine = text->line;
      ArithmeticExpr concat{"+", std::move(text), piece()};
      text = makeExpr(std::move(concat), textLine);
    }
    expectSymbol(")");
    return makeStmt(line, ExecStringStmt{std::move(text)});
  }

  ExecProcStmt stmt;
  if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
    stmt.statusVariable = std::string(next().text);
    next();
  }
  stmt.procedure = parseQualifiedName();
  auto startsArgument = [](const Token& token) {
    switch (token.kind) {
      case TokenKind::Integer: case TokenKind::Number: case TokenKind::Float: case TokenKind::Money:
      case TokenKind::String: case TokenKind::NString: case TokenKind::Binary:
      case TokenKind::Variable: case TokenKind::Identifier: case TokenKind::QuotedIdentifier:
        return true;
      case TokenKind::Symbol:
        return token.text == "-" || token.text == "+";
      case TokenKind::Keyword:
        return token.upper == "NULL";
      default:
        return false;
    }
  };
  if (!startsArgument(peek())) return makeStmt(line, std::move(stmt));
  do {
    ProcArgument argument;
    if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
      argument.name = std::string(next().text);
      next();
    }
    const Token& value = peek();
    if (isName(value)) {
      // A bare name passed to a procedure is a string.
      const int valueLine = value.line;
      argument.value = makeExpr(LiteralExpr{LiteralExpr::Kind::String, next().value}, valueLine);
    } else {
      argument.value = parseUnary();
    }
    argument.output = acceptWord("OUTPUT") || acceptWord("OUT");
    stmt.args.push_back(std::move(argument));
  } while (acceptSymbol(","));
  return makeStmt(line, std::move(stmt));
}

// READ UNCOMMITTED, READ COMMITTED, REPEATABLE READ, SNAPSHOT or SERIALIZABLE, as one string.
std::string Parser::parseIsolationLevel() {
  std::string level;
  if (acceptKeyword("READ")) {
    level = "READ ";
    if (acceptWord("UNCOMMITTED")) {
      level += "UNCOMMITTED";
    } else if (acceptWord("COMMITTED")) {
      level += "COMMITTED";
    } else {
      fail();
    }
  } else if (acceptWord("REPEATABLE")) {
    expectKeyword("READ");
    level = "REPEATABLE READ";
  } else if (acceptWord("SNAPSHOT")) {
    level = "SNAPSHOT";
  } else if (acceptWord("SERIALIZABLE")) {
    level = "SERIALIZABLE";
  } else {
    fail();
  }
  return level;
}

// The value of SET LOCK_TIMEOUT, LANGUAGE and the like, as written (strings unquoted).
std::string Parser::parseOptionValue() {
  const Token& value = peek();
  if (value.isSymbol("-") && peek(1).kind == TokenKind::Integer) {
    next();
    return "-" + std::string(next().text);
  }
  if (value.kind == TokenKind::Integer || value.kind == TokenKind::Variable || value.kind == TokenKind::Identifier ||
      value.kind == TokenKind::Binary) {
    return std::string(next().text);
  }
  if (value.kind == TokenKind::String || value.kind == TokenKind::NString || value.kind == TokenKind::QuotedIdentifier)
    return next().value;
  fail();
}

StmtPtr Parser::parseSet(int line) {
  next();
  if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=") && peek(2).isKeyword("CURSOR"))
    return parseSetCursor(line);
  if (peek().kind == TokenKind::Variable) {
    SetVariableStmt stmt;
    stmt.variable = std::string(next().text);
    expectSymbol("=");
    stmt.value = parseExpr();
    return makeStmt(line, std::move(stmt));
  }

  SetOptionStmt stmt;
  if (peek().isKeyword("TRANSACTION")) {
    next();
    if (!acceptWord("ISOLATION")) fail();
    if (!acceptWord("LEVEL")) fail();
    stmt.options.push_back("TRANSACTION ISOLATION LEVEL");
    stmt.value = parseIsolationLevel();
    return makeStmt(line, std::move(stmt));
  }

  auto optionWord = [this]() {
    const Token& token = peek();
    if (token.kind != TokenKind::Identifier && token.kind != TokenKind::Keyword) fail();
    if (token.isKeyword("ON") || token.isKeyword("OFF")) fail();
    return next().upper;
  };

  std::string first = optionWord();
  if (takesValue(first)) {
    stmt.options.push_back(first);
    stmt.value = parseOptionValue();
    return makeStmt(line, std::move(stmt));
  }
  if (first == "IDENTITY_INSERT") {
    stmt.options.push_back(first);
    stmt.table = parseQualifiedName();
  } else {
    std::string option = first;
    for (;;) {
      if (option == "STATISTICS") option += " " + optionWord();
      stmt.options.push_back(option);
      if (!acceptSymbol(",")) break;
      option = optionWord();
    }
  }
  if (acceptKeyword("ON")) {
    stmt.value = "ON";
  } else if (acceptKeyword("OFF")) {
    stmt.value = "OFF";
  } else {
    fail();
  }
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseDeclare(int line) {
  if (declaresCursor()) return parseDeclareCursor(line);
  next();
  DeclareStmt stmt;
  do {
    VariableDecl decl;
    if (peek().kind != TokenKind::Variable) fail();
    decl.name = std::string(next().text);
    acceptKeyword("AS");
    if (acceptKeyword("CURSOR")) {
      decl.cursor = true;
      stmt.variables.push_back(std::move(decl));
      continue;
    }
    if (acceptKeyword("TABLE")) {
      decl.table = true;
      parseTableElements(decl.columns, decl.constraints);
      stmt.variables.push_back(std::move(decl));
      continue;
    }
    decl.type = parseDataType(true, static_cast<int>(stmt.variables.size()) + 1);
    if (acceptSymbol("=")) decl.init = parseExpr();
    stmt.variables.push_back(std::move(decl));
  } while (acceptSymbol(","));
  return makeStmt(line, std::move(stmt));
}

}  // namespace tsql
