// T-SQL cursors: DECLARE ... CURSOR, OPEN, FETCH, CLOSE, DEALLOCATE, and the row a cursor
// stands on for UPDATE and DELETE ... WHERE CURRENT OF.
//
// A cursor's SELECT runs once, when it opens, as any SELECT runs, with the variables as they
// were when it was declared; its rows are kept in the session with the rowids of their source
// rows, as a server cursor keeps them, so every kind of cursor reads as a static one. A row
// deleted through a keyset or dynamic cursor is a hole (@@FETCH_STATUS -2) from then on.
// LOCAL cursors belong to the batch or procedure that declared them and end with it; GLOBAL
// ones (the default) stay with the session until DEALLOCATE. A name is looked for among the
// local cursors first. A cursor variable (DECLARE @c CURSOR) is a local cursor under the
// variable's name, without a query until SET @c = CURSOR ... gives it one.

#include "engine/execute/executor.h"

#include "engine/translate/translate_util.h"
#include "engine/values/conversion.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

namespace engine {
namespace {

using tsql::DeclareCursorStmt;
using tsql::FetchStmt;

// Keeps the rows of the SELECT that opens a cursor, and passes its messages on.
class CursorFill final : public BatchSink {
 public:
  CursorFill(BatchSink& out, SqlCursor& cursor) : out_(out), cursor_(cursor) {}
  void columns(const std::vector<ColumnInfo>& columns) override { cursor_.columns = columns; }
  void row(const Row& row) override { cursor_.rows.push_back(row); }
  void done(const Done&) override {}
  void message(const Message& message) override { out_.message(message); }
  void databaseChanged(const std::string&, const std::string&) override {}
  bool cancelled() override { return out_.cancelled(); }
  bool attentionArrived() override { return out_.attentionArrived(); }

 private:
  BatchSink& out_;
  SqlCursor& cursor_;
};

const char* directionName(FetchStmt::Direction direction) {
  static constexpr const char* kNames[] = {"NEXT", "PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE"};
  return kNames[static_cast<int>(direction)];
}

}  // namespace

SqlCursor* Executor::findCursor(const std::string& name, bool global) {
  const std::string key = translate::lower(name);
  if (!global) {
    auto local = localCursors_.find(key);
    if (local != localCursors_.end()) return &local->second;
  }
  auto it = session_.globalCursors.find(key);
  return it == session_.globalCursors.end() ? nullptr : &it->second;
}

SqlCursor& Executor::cursor(const std::string& name, bool global) {
  SqlCursor* c = findCursor(name, global);
  const bool variable = name.rfind('@', 0) == 0;
  if (!c) fail(variable ? 137 : 16916, {name});
  if (!c->query) fail(16950, {name});
  return *c;
}

void Executor::declareCursorVariable(const std::string& name) {
  const std::string key = translate::lower(name);
  if (variables_.count(key) || localCursors_.count(key)) fail(134, {name});
  localCursors_[key].name = name;
}

void Executor::run(const DeclareCursorStmt& stmt) {
  const bool global = !stmt.variable && stmt.global.value_or(true);
  std::map<std::string, SqlCursor>& scope = global ? session_.globalCursors : localCursors_;
  const std::string key = translate::lower(stmt.name);
  if (stmt.variable) {
    auto it = localCursors_.find(key);
    if (it == localCursors_.end()) fail(137, {stmt.name});
    if (it->second.open) closeCursor(it->second);
    localCursors_.erase(it);
  } else if (scope.count(key)) {
    fail(16915, {stmt.name});
  }
  tsql::ParseOptions options;
  options.maxTypes = server_.version.maxTypes;
  options.quotedIdentifier = session_.options.quotedIdentifier;
  auto parsed = tsql::parseBatch(stmt.queryText, options);
  auto* batch = std::get_if<tsql::Batch>(&parsed);
  if (!batch || batch->statements.size() != 1 || !batch->statements[0]->as<tsql::SelectStmt>())
    fail(102, {stmt.name});
  using Kind = DeclareCursorStmt::Kind;
  SqlCursor c;
  c.name = stmt.name;
  c.scroll = stmt.scroll.value_or(stmt.kind == Kind::Static || stmt.kind == Kind::Keyset || stmt.kind == Kind::Dynamic);
  if (stmt.kind == Kind::FastForward) c.scroll = false;
  c.counted = stmt.kind == Kind::Static || stmt.kind == Kind::Keyset;
  c.keepsDeleted = stmt.kind == Kind::Static;
  const auto use = batch->statements[0]->as<tsql::SelectStmt>()->cursorUse.kind;
  c.readOnly = stmt.readOnly || stmt.kind == Kind::Static || stmt.kind == Kind::FastForward ||
               use == tsql::CursorUse::Kind::ReadOnly;
  c.query = std::make_shared<const tsql::Batch>(std::move(*batch));
  c.variables = variables_;
  c.serial = ++session_.cursorsDeclared;
  scope.emplace(key, std::move(c));
  done(false);
}

void Executor::run(const tsql::CursorStmt& stmt) {
  using Action = tsql::CursorStmt::Action;
  SqlCursor& c = cursor(stmt.cursor, stmt.global);
  switch (stmt.action) {
    case Action::Open: openCursor(c); break;
    case Action::Close:
      if (!c.open) fail(16917);
      closeCursor(c);
      break;
    case Action::Deallocate: {
      if (c.open) closeCursor(c);
      const std::string key = translate::lower(stmt.cursor);
      if (stmt.cursor.rfind('@', 0) == 0) {  // the variable stays, without a cursor
        c = SqlCursor{};
        c.name = stmt.cursor;
      } else if (!stmt.global && localCursors_.count(key)) localCursors_.erase(key);
      else session_.globalCursors.erase(key);
      break;
    }
  }
  if (stmt.action != Action::Open) session_.rowCount = 0;
  done(false);
}

void Executor::openCursor(SqlCursor& c) {
  if (c.open) fail(16905);
  CursorFill fill(sink_, c);
  Executor inner(server_, session_, fill, inProc_, depth_);
  inner.variables_ = c.variables;
  inner.catching_ = catching_;
  c.source = {};
  inner.cursorSource_ = &c.source;
  try {
    inner.run(*c.query->statements[0]->as<tsql::SelectStmt>());
  } catch (...) {
    c.rows.clear();
    c.columns.clear();
    throw;
  }
  c.deleted.assign(c.rows.size(), false);
  c.position = 0;
  c.open = true;
  session_.cursorRows = c.counted ? static_cast<int64_t>(c.rows.size()) : -1;
  session_.cursorRowsOf = c.serial;
}

void Executor::closeCursor(SqlCursor& c) {
  c.open = false;
  c.rows.clear();
  c.deleted.clear();
  c.source = {};
  c.position = 0;
  if (session_.cursorRowsOf == c.serial) session_.cursorRows = 0;
}

void Executor::dropLocalCursors() {
  for (auto& [key, c] : localCursors_) {
    if (c.open) closeCursor(c);
  }
  localCursors_.clear();
}

void Executor::run(const FetchStmt& stmt) {
  SqlCursor& c = cursor(stmt.cursor, stmt.global);
  if (!c.open) fail(16917);
  using Direction = FetchStmt::Direction;
  if (!c.scroll && stmt.direction != Direction::Next) fail(16911, {"fetch", directionName(stmt.direction)});
  if (!stmt.into.empty() && stmt.into.size() != c.columns.size()) fail(16924);
  const int64_t count = static_cast<int64_t>(c.rows.size());
  int64_t n = 0;
  if (stmt.count) {
    tsql::DataType from;
    Cell v = scalar(*stmt.count, &from);
    n = v.kind == Cell::Kind::Null ? 0 : convert(v, from, types::make(tsql::TypeId::BigInt), ConvertMode::Implicit).i;
  }
  int64_t at = c.position;
  switch (stmt.direction) {
    case Direction::Next: at = at > count ? count + 1 : at + 1; break;
    case Direction::Prior: at = at < 1 ? 0 : at - 1; break;
    case Direction::First: at = 1; break;
    case Direction::Last: at = count; break;
    case Direction::Absolute: at = n >= 0 ? n : count + 1 + n; break;
    case Direction::Relative: at += n; break;
  }
  // Off either end the cursor stands before the first row or after the last.
  if (at < 1) at = 0;
  if (at > count) at = count + 1;
  c.position = at;
  const bool onRow = at >= 1 && at <= count;
  const bool hole = onRow && c.deleted[static_cast<size_t>(at - 1)];
  session_.fetchStatus = !onRow ? -1 : hole ? -2 : 0;
  session_.rowCount = session_.fetchStatus == 0 ? 1 : 0;
  if (!stmt.into.empty()) {
    if (onRow && !hole) {
      const Row& row = c.rows[static_cast<size_t>(at - 1)];
      for (size_t i = 0; i < stmt.into.size(); ++i) {
        Variable& target = variable(stmt.into[i]);
        const tsql::DataType& type = c.columns[i].type;
        target.value = convert(toCell(row[i], type), type, target.type, ConvertMode::Implicit);
      }
    }
    done(false);
    return;
  }
  sink_.columns(c.columns);
  if (onRow && !hole) sink_.row(c.rows[static_cast<size_t>(at - 1)]);
  done(true, onRow && !hole ? 1 : 0);
}

std::optional<CursorPosition> Executor::cursorPosition(const tsql::CurrentOf& currentOf, int& error) {
  SqlCursor* c = findCursor(currentOf.cursor, currentOf.global);
  if (!c) {
    if (!session_.cursors) return std::nullopt;
    return session_.cursors->position(currentOf.cursor, error);
  }
  if (!c->open) {
    error = 16917;
    return std::nullopt;
  }
  const auto at = static_cast<size_t>(c->position);
  if (at < 1 || at > c->rows.size() || c->deleted[at - 1]) {
    error = 16930;
    return std::nullopt;
  }
  CursorPosition p;
  if (at <= c->source.keys.size()) {
    p.tables = c->source.tables;
    p.keys = c->source.keys[at - 1];
  }
  p.readOnly = c->readOnly;
  p.updatable = c->source.use.columns;
  return p;
}

void Executor::cursorRowChanged(const tsql::CurrentOf& currentOf, bool deleted) {
  SqlCursor* c = findCursor(currentOf.cursor, currentOf.global);
  if (!c) {
    if (session_.cursors) session_.cursors->currentRowChanged(currentOf.cursor, deleted);
    return;
  }
  if (deleted && !c->keepsDeleted && c->position >= 1 && c->position <= static_cast<int64_t>(c->deleted.size()))
    c->deleted[static_cast<size_t>(c->position - 1)] = true;
}

}  // namespace engine

namespace engine {

int Executor::cursorStatus(bool global, const std::string& name) const {
  const std::map<std::string, SqlCursor>& scope = global ? session_.globalCursors : localCursors_;
  auto it = scope.find(translate::lower(name));
  if (it == scope.end()) return -3;
  const SqlCursor& c = it->second;
  if (!c.query) return -2;
  if (!c.open) return -1;
  return c.rows.empty() && c.counted ? 0 : 1;
}

}  // namespace engine
