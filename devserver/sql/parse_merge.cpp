// TRUNCATE TABLE and MERGE, with the SET list they share with UPDATE.

#include "sql/parser_impl.h"

namespace tsql {

StmtPtr Parser::parseTruncate(int line) {
  next();
  expectKeyword("TABLE");
  return makeStmt(line, TruncateStmt{parseQualifiedName()});
}

void Parser::parseAssignments(std::vector<Assignment>& assignments) {
  do {
    Assignment assignment;
    QualifiedName column = parseQualifiedName();
    assignment.column = column.object();
    expectSymbol("=");
    assignment.value = parseExpr();
    assignments.push_back(std::move(assignment));
  } while (acceptSymbol(","));
}

// MERGE [INTO] target [WITH (hints)] [[AS] alias] USING source ON condition, then its WHEN clauses; SQL Server
// insists on the `;` that ends it (10713).
StmtPtr Parser::parseMerge(int line) {
  next();
  MergeStmt stmt;
  acceptKeyword("INTO");
  stmt.target = parseTableName();
  skipTableHints();  // MERGE t WITH (HOLDLOCK) AS x, as upserts are written
  if (!peek().isWord("USING")) stmt.alias = parseOptionalAlias(false);
  if (!acceptWord("USING")) fail();
  stmt.source = parseTableSource();
  expectKeyword("ON");
  stmt.on = parseExpr();
  while (peek().isKeyword("WHEN")) stmt.actions.push_back(parseMergeAction());
  if (stmt.actions.empty()) fail();
  parseQueryHints(stmt.maxRecursion);
  if (!peek().isSymbol(";")) {
    const int at = atEnd() && pos_ > 0 ? tokens_[pos_ - 1].line : peek().line;
    throw ParseFailure{compileError(10713, "A MERGE statement must be terminated by a semi-colon (;).", at)};
  }
  return makeStmt(line, std::move(stmt));
}

// WHEN [NOT] MATCHED [BY TARGET | BY SOURCE] [AND condition] THEN UPDATE SET ... | DELETE |
// INSERT [(columns)] VALUES (...) | INSERT DEFAULT VALUES. INSERT goes with NOT MATCHED [BY
// TARGET] only, UPDATE and DELETE with the others.
MergeAction Parser::parseMergeAction() {
  expectKeyword("WHEN");
  MergeAction action;
  if (acceptKeyword("NOT")) {
    if (!acceptWord("MATCHED")) fail();
    action.when = MergeAction::When::NotMatchedByTarget;
    if (acceptKeyword("BY")) {
      if (acceptWord("SOURCE")) {
        action.when = MergeAction::When::NotMatchedBySource;
      } else if (!acceptWord("TARGET")) {
        fail();
      }
    }
  } else if (!acceptWord("MATCHED")) {
    fail();
  }
  if (acceptKeyword("AND")) action.condition = parseExpr();
  expectKeyword("THEN");
  const bool inserts = action.when == MergeAction::When::NotMatchedByTarget;
  if (inserts) {
    expectKeyword("INSERT");
    action.kind = MergeAction::Kind::Insert;
    if (acceptSymbol("(")) {
      do {
        action.columns.push_back(parseSimpleName());
      } while (acceptSymbol(","));
      expectSymbol(")");
    }
    if (peek().isKeyword("DEFAULT")) {
      next();
      expectKeyword("VALUES");
      action.defaultValues = true;
      return action;
    }
    expectKeyword("VALUES");
    expectSymbol("(");
    do {
      action.values.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
    return action;
  }
  if (acceptKeyword("DELETE")) {
    action.kind = MergeAction::Kind::Delete;
    return action;
  }
  expectKeyword("UPDATE");
  expectKeyword("SET");
  action.kind = MergeAction::Kind::Update;
  parseAssignments(action.assignments);
  return action;
}

}  // namespace tsql
