// The recursive-descent parser behind parseBatch, shared by its source files.
//
// Internal: one Parser reads one batch's tokens. Statements, queries, expressions and type
// names are parsed in their own files; errors leave by throwing ParseFailure, which only
// parseBatch catches. Every path that recurses passes through a DepthGuard, so nesting is
// bounded by kMaxDepth whatever the input.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sql/ast.h"
#include "sql/parser.h"
#include "sql/syntax_error.h"
#include "sql/token.h"

namespace tsql {

class Parser {
 public:
  // Deep enough for any real query, shallow enough for the stack of a connection thread.
  static constexpr int kMaxDepth = 200;

  Parser(std::vector<Token> tokens, const ParseOptions& options) : tokens_(std::move(tokens)), options_(options) {}

  Batch parseBatch();
  ExprPtr parseWholeExpression() {
    ExprPtr e = parseExpr();
    if (!atEnd()) fail();
    return e;
  }

 private:
  friend class DepthGuard;

  // Every expression node is made here, so that their count stays under the options' memoryBytes.
  ExprPtr makeExpr(ExprNode node, int line);
  // A two-operand node (arithmetic, comparison, AND, OR) on the line of its left operand.
  template <class Node, class Op>
  ExprPtr makeBinary(Op op, ExprPtr left, ExprPtr right) {
    const int line = left->line;
    return makeExpr(Node{std::move(op), std::move(left), std::move(right)}, line);
  }

  // Statements (parse_statement.cpp).
  StmtPtr parseStatement();
  // A statement opened by its keyword, from SELECT to RAISERROR.
  StmtPtr parseKeywordStatement(int line, bool first);
  StmtPtr parseInsert(int line);
  // WITH name AS (query), ... then the SELECT, INSERT, UPDATE or DELETE they are for.
  StmtPtr parseWith(int line);
  // The list after WITH.
  std::vector<CommonTableExpr> parseCteList();
  // A SELECT statement's query and its OPTION clause.
  // `forBrowse`: a SELECT statement's query, which may end with FOR BROWSE.
  std::unique_ptr<Select> parseStatementQuery(bool* forBrowse = nullptr);
  // OPTION (hint, ...) at a statement's end: MAXRECURSION is kept, the other hints are read and
  // dropped.
  void parseQueryHints(std::optional<int>& maxRecursion);
  StmtPtr parseUpdate(int line);
  StmtPtr parseDelete(int line);
  void parseFromAndWhere(std::vector<TableRefPtr>& from, ExprPtr& where, CurrentOf& currentOf);
  StmtPtr parseSelectStatement(int line);
  StmtPtr parseDrop(int line);
  std::optional<QualifiedName> xmlSchemaCollection();
  StmtPtr parseIf(int line);
  StmtPtr parseBegin(int line);
  template <class End>
  StmtPtr parseTransactionEnd(int line);
  std::optional<std::string> acceptTransactionName();
  StmtPtr parseInsertBulk(int line);
  void parseTextTarget(QualifiedName& column, ExprPtr& pointer);
  StmtPtr parseWriteText(int line);
  StmtPtr parseUpdateText(int line);
  StmtPtr parseReadText(int line);
  StmtPtr parseExec(int line, bool keyword = true);  // keyword: opens with EXEC
  StmtPtr parseSet(int line);
  std::string parseIsolationLevel();
  std::string parseOptionValue();
  StmtPtr parseDeclare(int line);
  // Cursors (parse_cursor.cpp). declaresCursor: the DECLARE ahead is DECLARE name ... CURSOR.
  bool declaresCursor() const;
  StmtPtr parseDeclareCursor(int line);
  StmtPtr parseSetCursor(int line);
  // The options after CURSOR (none in the ISO form), then FOR select.
  void parseCursorDefinition(DeclareCursorStmt& stmt, bool iso);
  // [GLOBAL] name, or a cursor variable.
  void parseCursorReference(std::string& cursor, bool& global);
  StmtPtr parseCursorAction(int line, CursorStmt::Action action);
  StmtPtr parseFetch(int line);
  // Control of flow (parse_control.cpp).
  StmtPtr parseWhile(int line);
  StmtPtr parseReturn(int line);
  StmtPtr parseTryCatch(int line);
  StmtPtr parseRaiserror(int line);
  StmtPtr parseThrow(int line);
  StmtPtr parseWaitFor(int line);
  StmtPtr parseReceive(int line);
  StmtPtr parseCreateQueue(int line);
  StmtPtr parseCreateService(int line);
  // BREAK and CONTINUE, inside a WHILE only (135, 136).
  StmtPtr parseLoopExit(int line, bool isBreak);
  StmtPtr parseLabel(int line);
  StmtPtr parseGoto(int line);
  // 133 for a GOTO whose label the batch does not have.
  void checkGotoTargets() const;
  // Writes beyond INSERT, UPDATE and DELETE (parse_merge.cpp).
  StmtPtr parseTruncate(int line);
  StmtPtr parseMerge(int line);
  MergeAction parseMergeAction();
  void parseAssignments(std::vector<Assignment>& assignments);
  // A table a statement names: a table variable (`@t`) or a qualified name.
  QualifiedName parseTableName();

  // Definitions (parse_definition.cpp).
  StmtPtr parseCreate(int line, bool firstInBatch);
  StmtPtr parseCreateDatabase(int line);
  StmtPtr parseCreateIndex(int line);
  StmtPtr parseAlter(int line, bool firstInBatch);
  StmtPtr parseModule(int line, size_t start, CreateModuleStmt::Kind kind, CreateModuleStmt::Mode mode,
                      bool firstInBatch);
  void skipModuleOptions();
  void parseViewHead(CreateModuleStmt& stmt);
  void parseProcedureHead(CreateModuleStmt& stmt);
  std::optional<CreateModuleStmt::Kind> moduleKind();
  void parseTableElements(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints);
  void parseColumnDef(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints);
  TableConstraint parseTableConstraint(bool ofColumn);
  std::vector<std::string> parseKeyColumns();
  static void markPrimaryKey(std::vector<ColumnDef>& columns, const TableConstraint& constraint);
  ExprPtr parseWrittenExpr(std::string& text, bool additiveOnly);
  void skipStorage();
  void skipOptionList();
  void skipParenthesized();
  // The batch text from token `from` up to (not including) token `to`, as written.
  std::string sourceText(size_t from, size_t to) const;

  // Queries (parse_query.cpp).
  std::unique_ptr<Select> parseQuery();
  std::unique_ptr<Select> parseQueryTerm();
  std::unique_ptr<Select> parseSelectCore();
  void parseSelectItem(Select& select);
  bool tryQualifiedStar(SelectItem& item);
  TableRefPtr parseTableSource();
  TableRefPtr parseTablePrimary();
  void skipTableHints();
  void parseValueRows(std::vector<std::vector<ExprPtr>>& rows);
  std::string parseOptionalAlias(bool allowString);
  // BY item [ASC|DESC], ... after ORDER, of a query or of a window.
  void parseOrderList(std::vector<OrderItem>& items);

  // Expressions (parse_expression.cpp).
  ExprPtr parseExpr();
  ExprPtr parseOr();
  ExprPtr parseAnd();
  ExprPtr parseNot();
  ExprPtr parsePredicate();
  ExprPtr parseAdditive();
  ExprPtr parseMultiplicative();
  ExprPtr parseUnary();
  ExprPtr parsePrimary();
  ExprPtr parseKeywordPrimary(int line);
  ExprPtr parseCase(int line);
  ExprPtr parseCast(int line);
  ExprPtr parseConvert(int line);
  ExprPtr parseFunctionCall(QualifiedName name, int line);
  // The parenthesised window after OVER, and one bound of its frame (`rows`: n of n PRECEDING).
  std::unique_ptr<WindowSpec> parseWindow();
  WindowFrame::Bound parseFrameBound(std::string& rows);
  // The parenthesised query after EXISTS or in place of a scalar.
  std::unique_ptr<Select> parseSubquery();

  // Names and types (parse_name.cpp).
  QualifiedName parseQualifiedName();
  std::string parseSimpleName();
  // The name after COLLATE: a collation's name, else 448. The stand-in compares under its one
  // collation whatever the name, so the name is not kept.
  // The collation's name as written.
  std::string parseCollationName();
  // `column`: the column being declared, for the 131 message; "" names the type instead.
  DataType parseDataType(bool inDeclaration, int position, std::string_view column = {});
  int parseTypeArgument();

  // Token cursor.
  const Token& peek(size_t ahead = 0) const {
    size_t index = pos_ + ahead;
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  const Token& next() {
    const Token& token = tokens_[pos_];
    if (pos_ + 1 < tokens_.size()) ++pos_;
    if ((pos_ & kStopLookMask) == 0) lookForStop();
    return token;
  }
  void lookForStop() const;
  bool atEnd() const { return peek().kind == TokenKind::End; }
  bool acceptKeyword(std::string_view word);
  bool acceptWord(std::string_view word);
  bool acceptSymbol(std::string_view symbol);
  void expectKeyword(std::string_view word);
  void expectSymbol(std::string_view symbol);
  static bool isName(const Token& token) {
    return token.kind == TokenKind::Identifier || token.kind == TokenKind::QuotedIdentifier;
  }

  // Syntax error at the current token (or the last one, at end of input).
  [[noreturn]] void fail() const;

  std::vector<Token> tokens_;
  ParseOptions options_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::size_t exprCount_ = 0;  // expression nodes made so far (makeExpr)
  bool batchStart_ = false;  // the next statement parsed is the batch's first
  int loops_ = 0;            // WHILE bodies around the statement being parsed
  std::vector<std::string> labels_;                 // the batch's labels, upper-cased
  std::vector<std::pair<std::string, int>> gotos_;  // each GOTO's label as written, and its line
  // The last statement ended without `;` right before the current token: a WITH here is refused.
  bool unterminated_ = false;
  size_t afterTable_ = 0;  // the token just after the last table name (and alias) in a FROM
};

class DepthGuard {
 public:
  explicit DepthGuard(Parser& parser) : parser_(parser) {
    if (++parser_.depth_ > Parser::kMaxDepth) {
      throw ParseFailure{nestedTooDeeply(parser_.peek().line)};
    }
  }
  ~DepthGuard() { --parser_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& parser_;
};

// A statement of the given kind at `line`.
template <class Node>
StmtPtr makeStmt(int line, Node node) {
  auto stmt = std::make_unique<Stmt>();
  stmt->line = line;
  stmt->node = std::move(node);
  return stmt;
}

}  // namespace tsql
