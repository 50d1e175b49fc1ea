// The T-SQL cursor statements: DECLARE name CURSOR (both forms), SET @c = CURSOR, OPEN,
// FETCH, CLOSE and DEALLOCATE.

#include "sql/parser_impl.h"

namespace tsql {

namespace {

// A cursor's name as a statement may write it.
bool isCursorName(const Token& token) {
  return token.kind == TokenKind::Identifier || token.kind == TokenKind::QuotedIdentifier;
}

}  // namespace

bool Parser::declaresCursor() const {
  if (!isCursorName(peek(1))) return false;
  size_t ahead = 2;
  if (peek(ahead).isWord("INSENSITIVE")) ++ahead;
  if (peek(ahead).isWord("SCROLL")) ++ahead;
  return peek(ahead).isKeyword("CURSOR");
}

StmtPtr Parser::parseDeclareCursor(int line) {
  next();
  DeclareCursorStmt stmt;
  stmt.name = parseSimpleName();
  using Kind = DeclareCursorStmt::Kind;
  if (acceptWord("INSENSITIVE")) stmt.kind = Kind::Static;
  if (acceptWord("SCROLL")) stmt.scroll = true;
  expectKeyword("CURSOR");
  parseCursorDefinition(stmt, stmt.kind != Kind::Default || stmt.scroll);
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseSetCursor(int line) {
  DeclareCursorStmt stmt;
  stmt.name = std::string(next().text);
  stmt.variable = true;
  expectSymbol("=");
  expectKeyword("CURSOR");
  parseCursorDefinition(stmt, false);
  return makeStmt(line, std::move(stmt));
}

void Parser::parseCursorDefinition(DeclareCursorStmt& stmt, bool iso) {
  using Kind = DeclareCursorStmt::Kind;
  struct Option {
    std::string_view word;
    void (*apply)(DeclareCursorStmt&);
  };
  static constexpr Option kOptions[] = {
      {"LOCAL", [](DeclareCursorStmt& s) { s.global = false; }},
      {"GLOBAL", [](DeclareCursorStmt& s) { s.global = true; }},
      {"FORWARD_ONLY", [](DeclareCursorStmt& s) { s.scroll = false; }},
      {"SCROLL", [](DeclareCursorStmt& s) { s.scroll = true; }},
      {"STATIC", [](DeclareCursorStmt& s) { s.kind = Kind::Static; }},
      {"KEYSET", [](DeclareCursorStmt& s) { s.kind = Kind::Keyset; }},
      {"DYNAMIC", [](DeclareCursorStmt& s) { s.kind = Kind::Dynamic; }},
      {"FAST_FORWARD", [](DeclareCursorStmt& s) { s.kind = Kind::FastForward; }},
      {"READ_ONLY", [](DeclareCursorStmt& s) { s.readOnly = true; }},
      {"SCROLL_LOCKS", [](DeclareCursorStmt&) {}},
      {"OPTIMISTIC", [](DeclareCursorStmt&) {}},
      {"TYPE_WARNING", [](DeclareCursorStmt&) {}},
  };
  for (bool matched = !iso; matched;) {
    matched = false;
    for (const Option& option : kOptions) {
      if (!peek().isWord(option.word)) continue;
      next();
      option.apply(stmt);
      matched = true;
      break;
    }
  }
  expectKeyword("FOR");
  if (!peek().isKeyword("SELECT")) fail();
  const size_t from = pos_;
  stmt.select = parseSelectStatement(peek().line);
  stmt.queryText = sourceText(from, pos_);
}

void Parser::parseCursorReference(std::string& cursor, bool& global) {
  if (peek().isWord("GLOBAL") && isCursorName(peek(1))) {
    next();
    global = true;
  }
  if (!global && peek().kind == TokenKind::Variable) {
    cursor = std::string(next().text);
    return;
  }
  cursor = parseSimpleName();
}

StmtPtr Parser::parseCursorAction(int line, CursorStmt::Action action) {
  next();
  CursorStmt stmt;
  stmt.action = action;
  parseCursorReference(stmt.cursor, stmt.global);
  return makeStmt(line, std::move(stmt));
}

StmtPtr Parser::parseFetch(int line) {
  next();
  FetchStmt stmt;
  using Direction = FetchStmt::Direction;
  struct Orientation {
    std::string_view word;
    Direction direction;
  };
  static constexpr Orientation kOrientations[] = {
      {"NEXT", Direction::Next},         {"PRIOR", Direction::Prior},
      {"FIRST", Direction::First},       {"LAST", Direction::Last},
      {"ABSOLUTE", Direction::Absolute}, {"RELATIVE", Direction::Relative},
  };
  bool oriented = false;
  for (const Orientation& o : kOrientations) {
    if (!peek().isWord(o.word)) continue;
    const Token& word = next();
    // FETCH NEXT n ROWS after an ORDER BY without OFFSET: SQL Server names the option it
    // cannot take in a cursor's FETCH.
    if ((o.direction == Direction::Next || o.direction == Direction::First) && !peek().isKeyword("FROM"))
      throw ParseFailure{invalidOption(word.upper, "FETCH", word.line)};
    stmt.direction = o.direction;
    if (o.direction == Direction::Absolute || o.direction == Direction::Relative) stmt.count = parseAdditive();
    oriented = true;
    break;
  }
  if (oriented) expectKeyword("FROM");
  else acceptKeyword("FROM");
  parseCursorReference(stmt.cursor, stmt.global);
  if (acceptKeyword("INTO")) {
    do {
      if (peek().kind != TokenKind::Variable) fail();
      stmt.into.emplace_back(next().text);
    } while (acceptSymbol(","));
  }
  return makeStmt(line, std::move(stmt));
}

}  // namespace tsql
