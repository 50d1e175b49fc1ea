// CREATE, ALTER and DROP: tables and their constraints, indexes, databases, schemas, and the
// modules (views, procedures, functions, triggers), in the forms SQL Server's management tool
// writes when it scripts a database.
//
// Storage options (file specifications, filegroups, index WITH options, database SET options)
// are read and dropped: they mean nothing on this server. A module keeps its whole text; only
// a view's query and a procedure's parameters are parsed here.

#include "sql/lexer.h"
#include "sql/parser_impl.h"

namespace tsql {

namespace {

// Words that start a statement: where the options of ALTER DATABASE ... SET end without `;`.
bool startsStatement(const Token& token) {
  static constexpr std::string_view kWords[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP",
                                                "ALTER",  "USE",    "IF",     "BEGIN",  "COMMIT", "ROLLBACK",
                                                "EXEC",   "EXECUTE", "PRINT", "DECLARE"};
  if (token.kind != TokenKind::Keyword) return false;
  for (std::string_view w : kWords) {
    if (token.upper == w) return true;
  }
  return false;
}

const char* moduleWord(CreateModuleStmt::Kind kind) {
  switch (kind) {
    case CreateModuleStmt::Kind::View: return "VIEW";
    case CreateModuleStmt::Kind::Procedure: return "PROCEDURE";
    case CreateModuleStmt::Kind::Function: return "FUNCTION";
    case CreateModuleStmt::Kind::Trigger: return "TRIGGER";
  }
  return "";
}

}  // namespace

std::string Parser::sourceText(size_t from, size_t to) const {
  if (to <= from || from >= tokens_.size()) return "";
  const Token& first = tokens_[from];
  const Token& last = tokens_[std::min(to, tokens_.size()) - 1];
  if (last.kind == TokenKind::End) return sourceText(from, to - 1);
  const char* begin = first.text.data();
  const char* end = last.text.data() + last.text.size();
  return std::string(begin, static_cast<size_t>(end - begin));
}

std::optional<CreateModuleStmt::Kind> Parser::moduleKind() {
  if (acceptKeyword("VIEW")) return CreateModuleStmt::Kind::View;
  if (acceptKeyword("PROC") || acceptKeyword("PROCEDURE")) return CreateModuleStmt::Kind::Procedure;
  if (acceptKeyword("FUNCTION")) return CreateModuleStmt::Kind::Function;
  if (acceptKeyword("TRIGGER")) return CreateModuleStmt::Kind::Trigger;
  return std::nullopt;
}

StmtPtr Parser::parseCreate(int line, bool firstInBatch) {
  size_t start = pos_;
  next();
  if (peek().isKeyword("OR") && peek(1).isKeyword("ALTER")) {
    next();
    next();
    auto kind = moduleKind();
    if (!kind) fail();
    return parseModule(line, start, *kind, CreateModuleStmt::Mode::CreateOrAlter, firstInBatch);
  }
  if (auto kind = moduleKind()) return parseModule(line, start, *kind, CreateModuleStmt::Mode::Create, firstInBatch);
  if (peek().isKeyword("SCHEMA")) {
    if (!firstInBatch) throw ParseFailure{notFirstInBatch("CREATE SCHEMA", line)};
    next();
    CreateSchemaStmt stmt{parseSimpleName()};
    if (acceptKeyword("AUTHORIZATION")) parseSimpleName();
    // Whatever followed would be the schema's own elements, which the subset leaves out.
    acceptSymbol(";");
    if (!atEnd()) fail();
    return makeStmt(line, std::move(stmt));
  }
  if (acceptKeyword("DATABASE")) return parseCreateDatabase(line);
  if (auto name = xmlSchemaCollection()) {
    expectKeyword("AS");
    return makeStmt(line, XmlSchemaCollectionStmt{std::move(*name), parseExpr()});
  }
  if (peek().isKeyword("UNIQUE") || peek().isKeyword("CLUSTERED") || peek().isKeyword("NONCLUSTERED") ||
      peek().isKeyword("INDEX")) {
    return parseCreateIndex(line);
  }
  if (acceptWord("QUEUE")) return parseCreateQueue(line);
  if (acceptWord("SERVICE")) return parseCreateService(line);
  expectKeyword("TABLE");
  CreateTableStmt stmt;
  stmt.table = parseQualifiedName();
  parseTableElements(stmt.columns, stmt.constraints);
  skipStorage();
  return makeStmt(line, std::move(stmt));
}

// The parenthesised columns and constraints of CREATE TABLE and DECLARE @t TABLE.
void Parser::parseTableElements(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints) {
  expectSymbol("(");
  do {
    const Token& token = peek();
    if (token.isKeyword("CONSTRAINT") || token.isKeyword("PRIMARY") || token.isKeyword("UNIQUE") ||
        token.isKeyword("FOREIGN") || token.isKeyword("CHECK") || token.isKeyword("INDEX")) {
      if (acceptKeyword("INDEX")) {
        // An inline index: its name and columns; made like CREATE INDEX would.
        parseSimpleName();
        if (!acceptKeyword("CLUSTERED")) acceptKeyword("NONCLUSTERED");
        skipParenthesized();
        continue;
      }
      constraints.push_back(parseTableConstraint(false));
      markPrimaryKey(columns, constraints.back());
    } else {
      parseColumnDef(columns, constraints);
    }
  } while (acceptSymbol(","));
  expectSymbol(")");
}

StmtPtr Parser::parseCreateDatabase(int line) {
  CreateDatabaseStmt stmt{parseSimpleName()};
  if (acceptWord("CONTAINMENT")) {
    expectSymbol("=");
    next();
  }
  // ON [PRIMARY] (file), ..., [FILEGROUP name (file), ...] [LOG ON (file), ...]
  auto files = [this]() {
    do {
      if (acceptKeyword("FILEGROUP") || acceptWord("FILEGROUP")) {
        parseSimpleName();
        while (acceptWord("CONTAINS") || acceptWord("FILESTREAM") || acceptWord("MEMORY_OPTIMIZED_DATA") ||
               acceptKeyword("DEFAULT")) {
        }
      }
      acceptKeyword("PRIMARY");
      skipParenthesized();
    } while (acceptSymbol(","));
  };
  if (acceptKeyword("ON")) files();
  if (peek().isWord("LOG") && peek(1).isKeyword("ON")) {
    next();
    next();
    files();
  }
  if (acceptKeyword("COLLATE")) parseCollationName();
  if (acceptKeyword("WITH")) skipOptionList();
  return makeStmt(line, std::move(stmt));
}

// After CREATE QUEUE: name [WITH STATUS = ON, ACTIVATION (...), ...] [ON filegroup | [DEFAULT]].
StmtPtr Parser::parseCreateQueue(int line) {
  CreateQueueStmt stmt;
  stmt.name = parseQualifiedName();
  if (acceptKeyword("WITH")) {
    do {
      if (!isName(peek()) && peek().kind != TokenKind::Keyword) fail();
      next();
      if (peek().isSymbol("(")) {
        skipParenthesized();
      } else {
        expectSymbol("=");
        if (atEnd()) fail();
        next();
      }
    } while (acceptSymbol(","));
  }
  if (acceptKeyword("ON")) {
    if (!acceptKeyword("DEFAULT")) parseSimpleName();
  }
  return makeStmt(line, std::move(stmt));
}

// After CREATE SERVICE: name [AUTHORIZATION owner] ON QUEUE queue [(contract, ...)].
StmtPtr Parser::parseCreateService(int line) {
  CreateServiceStmt stmt;
  stmt.name = parseSimpleName();
  if (acceptKeyword("AUTHORIZATION")) parseSimpleName();
  expectKeyword("ON");
  if (!acceptWord("QUEUE")) fail();
  stmt.queue = parseQualifiedName();
  if (acceptSymbol("(")) {
    do {
      stmt.contracts.push_back(acceptKeyword("DEFAULT") ? "DEFAULT" : parseSimpleName());
    } while (acceptSymbol(","));
    expectSymbol(")");
  }
  return makeStmt(line, std::move(stmt));
}

// name = value [, name = value ...] where a value is a word, a number, a string or (...).
void Parser::skipOptionList() {
  do {
    if (peek().isSymbol("(")) {
      skipParenthesized();
      continue;
    }
    if (!isName(peek()) && peek().kind != TokenKind::Keyword) fail();
    next();
    if (acceptSymbol("=")) {
      if (peek().isSymbol("(")) {
        skipParenthesized();
      } else {
        if (atEnd()) fail();
        next();
        if (peek().isWord("SECONDS") || peek().isWord("MINUTES") || peek().isWord("KB") || peek().isWord("MB"))
          next();
      }
    } else if (peek().isSymbol("(")) {
      skipParenthesized();
    }
  } while (acceptSymbol(","));
}

// After a table, a constraint or an index: WITH (...) and ON filegroup / TEXTIMAGE_ON.
void Parser::skipStorage() {
  for (;;) {
    if (peek().isKeyword("WITH") && peek(1).isSymbol("(")) {
      next();
      skipParenthesized();
    } else if (peek().isKeyword("ON") && !peek(1).isWord("DELETE") && !peek(1).isWord("UPDATE")) {
      next();
      if (!acceptKeyword("PRIMARY") && !acceptKeyword("DEFAULT")) parseSimpleName();
      if (peek().isSymbol("(")) skipParenthesized();  // a partition scheme's column
    } else if (acceptWord("TEXTIMAGE_ON") || acceptWord("FILESTREAM_ON")) {
      if (!acceptKeyword("PRIMARY") && !acceptKeyword("DEFAULT")) parseSimpleName();
    } else {
      return;
    }
  }
}

void Parser::markPrimaryKey(std::vector<ColumnDef>& columns, const TableConstraint& constraint) {
  if (constraint.kind != TableConstraint::Kind::PrimaryKey) return;
  for (const std::string& name : constraint.columns) {
    for (ColumnDef& column : columns) {
      if (upperAscii(column.name) == upperAscii(name)) column.primaryKey = true;
    }
  }
}

ExprPtr Parser::parseWrittenExpr(std::string& text, bool additiveOnly) {
  size_t from = pos_;
  ExprPtr e = additiveOnly ? parseAdditive() : parseExpr();
  text = sourceText(from, pos_);
  return e;
}

void Parser::parseColumnDef(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints) {
  ColumnDef column;
  column.name = parseSimpleName();
  column.type = parseDataType(true, static_cast<int>(columns.size()) + 1, column.name);
  for (;;) {
    std::string constraintName;
    if (acceptKeyword("CONSTRAINT")) constraintName = parseSimpleName();
    if (acceptKeyword("NULL")) {
      column.nullable = true;
    } else if (peek().isKeyword("NOT") && peek(1).isKeyword("NULL")) {
      next();
      next();
      column.nullable = false;
    } else if (acceptKeyword("DEFAULT")) {
      // A full expression would swallow a following NOT NULL.
      column.defaultValue = parseWrittenExpr(column.defaultText, true);
      column.defaultName = constraintName;
    } else if (acceptKeyword("IDENTITY")) {
      column.identity = true;
      if (acceptSymbol("(")) {
        auto signedNumber = [this]() {
          bool negative = acceptSymbol("-");
          if (!negative) acceptSymbol("+");
          if (peek().kind != TokenKind::Integer || peek().text.size() > 18) fail();
          int64_t value = std::stoll(std::string(next().text));
          return negative ? -value : value;
        };
        column.identitySeed = signedNumber();
        expectSymbol(",");
        column.identityStep = signedNumber();
        expectSymbol(")");
      }
      if (peek().isKeyword("NOT") && peek(1).isKeyword("FOR")) {
        next();
        next();
        expectKeyword("REPLICATION");
      }
    } else if (peek().isKeyword("PRIMARY") || peek().isKeyword("UNIQUE") || peek().isKeyword("CHECK") ||
               peek().isKeyword("REFERENCES") || peek().isKeyword("FOREIGN")) {
      TableConstraint c = parseTableConstraint(true);
      c.name = constraintName;
      if (c.columns.empty()) c.columns.push_back(column.name);
      if (c.kind == TableConstraint::Kind::PrimaryKey) column.primaryKey = true;
      constraints.push_back(std::move(c));
    } else if (acceptKeyword("COLLATE")) {
      column.collation = parseCollationName();
    } else if (acceptKeyword("ROWGUIDCOL") || acceptWord("SPARSE")) {
    } else {
      break;
    }
  }
  columns.push_back(std::move(column));
}

// The key columns of PRIMARY KEY / UNIQUE: (a ASC, b DESC).
std::vector<std::string> Parser::parseKeyColumns() {
  std::vector<std::string> names;
  expectSymbol("(");
  do {
    names.push_back(parseSimpleName());
    if (!acceptKeyword("ASC")) acceptKeyword("DESC");
  } while (acceptSymbol(","));
  expectSymbol(")");
  return names;
}

// A table constraint after its optional CONSTRAINT name; `ofColumn`: written on a column, so
// the key list may be left out.
TableConstraint Parser::parseTableConstraint(bool ofColumn) {
  using Kind = TableConstraint::Kind;
  TableConstraint c;
  if (acceptKeyword("CONSTRAINT")) c.name = parseSimpleName();
  if (acceptKeyword("PRIMARY") || peek().isKeyword("UNIQUE")) {
    if (!acceptKeyword("UNIQUE")) {
      expectKeyword("KEY");
      c.kind = Kind::PrimaryKey;
    } else {
      c.kind = Kind::Unique;
    }
    if (!acceptKeyword("CLUSTERED")) acceptKeyword("NONCLUSTERED");
    if (!ofColumn || peek().isSymbol("(")) c.columns = parseKeyColumns();
    skipStorage();
  } else if (acceptKeyword("CHECK")) {
    c.kind = Kind::Check;
    if (peek().isKeyword("NOT") && peek(1).isKeyword("FOR")) {
      next();
      next();
      expectKeyword("REPLICATION");
    }
    expectSymbol("(");
    size_t from = pos_ - 1;
    c.expr = parseExpr();
    expectSymbol(")");
    c.exprText = sourceText(from, pos_);
  } else if (peek().isKeyword("FOREIGN") || peek().isKeyword("REFERENCES")) {
    c.kind = Kind::ForeignKey;
    if (acceptKeyword("FOREIGN")) {
      expectKeyword("KEY");
      if (!ofColumn || peek().isSymbol("(")) c.columns = parseKeyColumns();
    }
    expectKeyword("REFERENCES");
    c.references = parseQualifiedName();
    if (peek().isSymbol("(")) c.referencedColumns = parseKeyColumns();
    while (peek().isKeyword("ON") && (peek(1).isWord("DELETE") || peek(1).isWord("UPDATE"))) {
      next();
      next();
      if (acceptWord("NO")) {
        expectKeyword("ACTION");
      } else if (!acceptWord("CASCADE")) {
        expectKeyword("SET");
        if (!acceptKeyword("NULL")) expectKeyword("DEFAULT");
      }
    }
    if (peek().isKeyword("NOT") && peek(1).isKeyword("FOR")) {
      next();
      next();
      expectKeyword("REPLICATION");
    }
  } else if (!ofColumn && acceptKeyword("DEFAULT")) {
    c.kind = Kind::Default;
    c.expr = parseWrittenExpr(c.exprText, false);
    expectKeyword("FOR");
    c.columns.push_back(parseSimpleName());
    if (acceptKeyword("WITH")) acceptWord("VALUES");
  } else {
    fail();
  }
  return c;
}

void Parser::skipParenthesized() {
  expectSymbol("(");
  int open = 1;
  while (open > 0) {
    if (atEnd()) fail();
    const Token& token = next();
    if (token.isSymbol("(")) ++open;
    if (token.isSymbol(")")) --open;
  }
}

StmtPtr Parser::parseCreateIndex(int line) {
  CreateIndexStmt stmt;
  stmt.unique = acceptKeyword("UNIQUE");
  if (!acceptKeyword("CLUSTERED")) acceptKeyword("NONCLUSTERED");
  expectKeyword("INDEX");
  stmt.name = parseSimpleName();
  expectKeyword("ON");
  stmt.table = parseQualifiedName();
  stmt.columns = parseKeyColumns();
  if (acceptWord("INCLUDE")) skipParenthesized();
  if (acceptKeyword("WHERE")) parseExpr();
  skipStorage();
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseAlter(int line, bool firstInBatch) {
  size_t start = pos_;
  next();
  if (auto kind = moduleKind()) return parseModule(line, start, *kind, CreateModuleStmt::Mode::Alter, firstInBatch);
  if (acceptKeyword("DATABASE")) {
    AlterDatabaseStmt stmt;
    if (acceptWord("SCOPED")) {
      // ALTER DATABASE SCOPED CONFIGURATION [FOR SECONDARY] SET ...: of the current database.
      if (!acceptWord("CONFIGURATION")) fail();
    } else {
      stmt.name = parseSimpleName();
    }
    if (atEnd()) fail();
    while (!atEnd() && !peek().isSymbol(";") && !startsStatement(peek())) next();
    return makeStmt(line, std::move(stmt));
  }
  expectKeyword("TABLE");
  AlterTableStmt stmt;
  stmt.table = parseQualifiedName();
  using Action = AlterTableStmt::Action;
  if (acceptKeyword("WITH")) {
    if (!acceptKeyword("CHECK")) {
      if (!acceptWord("NOCHECK")) fail();
    }
  }
  if (acceptKeyword("ADD")) {
    stmt.action = Action::Add;
    do {
      const Token& token = peek();
      if (token.isKeyword("CONSTRAINT") || token.isKeyword("PRIMARY") || token.isKeyword("UNIQUE") ||
          token.isKeyword("FOREIGN") || token.isKeyword("CHECK") || token.isKeyword("DEFAULT")) {
        stmt.constraints.push_back(parseTableConstraint(false));
      } else {
        parseColumnDef(stmt.columns, stmt.constraints);
      }
    } while (acceptSymbol(","));
  } else if (acceptKeyword("DROP")) {
    stmt.action = Action::DropConstraints;
    if (acceptKeyword("COLUMN")) {
      stmt.action = Action::DropColumns;
    } else {
      acceptKeyword("CONSTRAINT");
    }
    if (peek().isKeyword("IF") && peek(1).isKeyword("EXISTS")) {
      next();
      next();
      stmt.ifExists = true;
    }
    do {
      stmt.names.push_back(parseSimpleName());
    } while (acceptSymbol(","));
  } else if (acceptKeyword("ALTER")) {
    expectKeyword("COLUMN");
    stmt.action = Action::AlterColumn;
    std::vector<TableConstraint> ignored;
    parseColumnDef(stmt.columns, ignored);
    if (!ignored.empty()) fail();
  } else if (acceptKeyword("CHECK") || acceptWord("NOCHECK")) {
    stmt.action = Action::NoEffect;
    expectKeyword("CONSTRAINT");
    do {
      if (!acceptKeyword("ALL")) parseSimpleName();
    } while (acceptSymbol(","));
  } else if (acceptKeyword("SET")) {
    stmt.action = Action::NoEffect;
    skipParenthesized();
  } else if (acceptKeyword("ENABLE") || acceptKeyword("DISABLE")) {
    stmt.action = Action::NoEffect;
    expectKeyword("TRIGGER");
    do {
      if (!acceptKeyword("ALL")) parseSimpleName();
    } while (acceptSymbol(","));
  } else {
    fail();
  }
  return makeStmt(line, std::move(stmt));
}

// WITH options of a module (ENCRYPTION, SCHEMABINDING, EXECUTE AS ...), which change nothing here.
void Parser::skipModuleOptions() {
  if (!acceptKeyword("WITH")) return;
  do {
    if (acceptKeyword("EXECUTE") || acceptKeyword("EXEC")) {
      expectKeyword("AS");
      next();
    } else if (!isName(peek()) && peek().kind != TokenKind::Keyword) {
      fail();
    } else {
      next();
    }
  } while (acceptSymbol(","));
}

// A view's column list and query. A query beyond what this server runs leaves the view stored,
// with the reason it cannot be read.
void Parser::parseViewHead(CreateModuleStmt& stmt) {
  if (peek().isSymbol("(")) stmt.viewColumns = parseKeyColumns();
  skipModuleOptions();
  expectKeyword("AS");
  size_t queryStart = pos_;
  try {
    if (acceptKeyword("WITH")) {
      std::vector<CommonTableExpr> ctes = parseCteList();
      stmt.query = parseQuery();
      stmt.query->with = std::move(ctes);
    } else {
      stmt.query = parseQuery();
    }
    if (peek().isKeyword("WITH") && peek(1).isKeyword("CHECK")) {
      next();
      next();
      if (!acceptWord("OPTION")) fail();
    }
    acceptSymbol(";");
    if (!atEnd()) fail();
  } catch (const ParseFailure& failure) {
    // The query is beyond what this server runs; the view is kept and says so when used.
    stmt.query.reset();
    stmt.queryError = failure.error.message.empty() ? "Incorrect syntax near '" + failure.error.near + "'."
                                                    : failure.error.message;
    pos_ = queryStart;
  }
}

// A procedure's number, parameters and options, up to the AS that opens its body.
void Parser::parseProcedureHead(CreateModuleStmt& stmt) {
  if (acceptSymbol(";")) {
    if (peek().kind != TokenKind::Integer) fail();
    next();
  }
  bool parenthesized = acceptSymbol("(");
  while (peek().kind == TokenKind::Variable) {
    ModuleParameter p;
    p.name = std::string(next().text);
    acceptKeyword("AS");
    p.type = parseDataType(true, static_cast<int>(stmt.parameters.size()) + 1);
    acceptWord("VARYING");
    acceptKeyword("NULL");
    if (acceptSymbol("=")) p.defaultValue = parseUnary();
    p.output = acceptWord("OUTPUT") || acceptWord("OUT");
    acceptWord("READONLY");
    stmt.parameters.push_back(std::move(p));
    if (!acceptSymbol(",")) break;
  }
  if (parenthesized) expectSymbol(")");
  skipModuleOptions();
  if (peek().isKeyword("FOR") && peek(1).isKeyword("REPLICATION")) {
    next();
    next();
  }
  expectKeyword("AS");
  stmt.body = sourceText(pos_, tokens_.size());
}

// A module runs to the end of its batch, so it must also start it.
StmtPtr Parser::parseModule(int line, size_t start, CreateModuleStmt::Kind kind, CreateModuleStmt::Mode mode,
                            bool firstInBatch) {
  using Kind = CreateModuleStmt::Kind;
  if (!firstInBatch) {
    std::string verb = mode == CreateModuleStmt::Mode::Alter ? "ALTER " : "CREATE ";
    throw ParseFailure{notFirstInBatch(verb + moduleWord(kind), line)};
  }
  CreateModuleStmt stmt;
  stmt.kind = kind;
  stmt.mode = mode;
  stmt.name = parseQualifiedName();
  switch (kind) {
    case Kind::View:
      parseViewHead(stmt);
      break;
    case Kind::Procedure:
      parseProcedureHead(stmt);
      break;
    case Kind::Function: {
      // The parameters are left for when functions run; RETURNS tells the kind.
      if (peek().isSymbol("(")) skipParenthesized();
      if (!acceptWord("RETURNS")) fail();
      if (peek().isKeyword("TABLE")) stmt.functionType = "IF";
      else if (peek().kind == TokenKind::Variable) stmt.functionType = "TF";
      else stmt.functionType = "FN";
      break;
    }
    case Kind::Trigger: {
      expectKeyword("ON");
      if (acceptKeyword("DATABASE")) {
      } else if (acceptKeyword("ALL")) {
        if (!acceptWord("SERVER")) fail();
      } else {
        stmt.triggerTable = parseQualifiedName();
      }
      break;
    }
  }
  while (!atEnd()) next();
  stmt.text = sourceText(start, tokens_.size());
  return makeStmt(line, std::move(stmt));
}

// `XML SCHEMA COLLECTION name` after CREATE or DROP: the name, or nullopt when another object
// follows.
std::optional<QualifiedName> Parser::xmlSchemaCollection() {
  if (!peek().isWord("XML") || !peek(1).isKeyword("SCHEMA")) return std::nullopt;
  next();
  next();
  if (!acceptWord("COLLECTION")) fail();
  return parseQualifiedName();
}

StmtPtr Parser::parseDrop(int line) {
  next();
  if (acceptKeyword("DATABASE")) {
    DropDatabaseStmt stmt;
    do {
      stmt.names.push_back(parseSimpleName());
    } while (acceptSymbol(","));
    return makeStmt(line, std::move(stmt));
  }
  auto ifExists = [this]() {
    if (!peek().isKeyword("IF") || !peek(1).isKeyword("EXISTS")) return false;
    next();
    next();
    return true;
  };
  if (auto name = xmlSchemaCollection()) return makeStmt(line, XmlSchemaCollectionStmt{std::move(*name), nullptr});
  if (auto kind = moduleKind()) {
    DropModuleStmt stmt;
    stmt.kind = *kind;
    stmt.ifExists = ifExists();
    do {
      stmt.names.push_back(parseQualifiedName());
    } while (acceptSymbol(","));
    return makeStmt(line, std::move(stmt));
  }
  if (acceptKeyword("INDEX")) {
    DropIndexStmt stmt;
    stmt.ifExists = ifExists();
    do {
      QualifiedName name = parseQualifiedName();
      if (acceptKeyword("ON")) {
        stmt.indexes.emplace_back(parseQualifiedName(), name.object());
      } else {
        // table.index: the last part names the index.
        if (name.parts.size() < 2) fail();
        std::string index = name.parts.back();
        name.parts.pop_back();
        stmt.indexes.emplace_back(std::move(name), std::move(index));
      }
    } while (acceptSymbol(","));
    return makeStmt(line, std::move(stmt));
  }
  if (peek().isWord("QUEUE") || peek().isWord("SERVICE")) {
    DropBrokerObjectStmt stmt;
    stmt.service = next().upper == "SERVICE";
    stmt.name = parseQualifiedName();
    return makeStmt(line, std::move(stmt));
  }
  expectKeyword("TABLE");
  DropTableStmt stmt;
  stmt.ifExists = ifExists();
  do {
    stmt.tables.push_back(parseQualifiedName());
  } while (acceptSymbol(","));
  return makeStmt(line, std::move(stmt));
}

}  // namespace tsql
