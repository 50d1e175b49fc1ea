// Control of flow: WHILE with BREAK and CONTINUE, GOTO, RETURN, TRY ... CATCH, RAISERROR and
// THROW. BREAK, CONTINUE, GOTO and RETURN only set flow_; the statement loops around them stop
// and the WHILE, the batch or the procedure picks it up.

#include "engine/execute/executor.h"

#include <algorithm>
#include <cstdint>


#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::TypeId;

constexpr int kMaxSeverity = 25;

int clampInt(const Cell& v, int low, int high) {
  if (v.kind != Cell::Kind::Int) return low;
  return static_cast<int>(std::max<int64_t>(low, std::min<int64_t>(high, v.i)));
}

// Whether `stmt` is the label or holds it where a GOTO may go: in blocks, branches, loops and
// TRY blocks.
bool holds(const tsql::Stmt& stmt, const std::string& label) {
  if (const auto* mark = stmt.as<tsql::LabelStmt>()) return compareCi(mark->name, label) == 0;
  auto any = [&](const std::vector<tsql::StmtPtr>& list) {
    return std::any_of(list.begin(), list.end(), [&](const tsql::StmtPtr& inner) { return holds(*inner, label); });
  };
  if (const auto* block = stmt.as<tsql::BlockStmt>()) return any(block->body);
  if (const auto* guarded = stmt.as<tsql::TryCatchStmt>()) return any(guarded->tryBody);
  if (const auto* branch = stmt.as<tsql::IfStmt>()) {
    return (branch->thenStmt && holds(*branch->thenStmt, label)) ||
           (branch->elseStmt && holds(*branch->elseStmt, label));
  }
  if (const auto* loop = stmt.as<tsql::WhileStmt>()) return loop->body && holds(*loop->body, label);
  return false;
}

}  // namespace

void Executor::run(const tsql::WhileStmt& stmt) {
  while (!sink_.cancelled()) {
    const bool more = condition(*stmt.condition);
    session_.lastError = 0;
    if (!more) return;
    if (stmt.body) runOne(*stmt.body);
    if (flow_ == Flow::Return || flow_ == Flow::Goto) return;
    const bool broke = flow_ == Flow::Break;
    flow_ = Flow::Next;
    if (broke) return;
  }
}

void Executor::run(const tsql::BreakStmt&) { flow_ = Flow::Break; }
void Executor::run(const tsql::LabelStmt&) {}

void Executor::run(const tsql::GotoStmt& stmt) {
  gotoLabel_ = stmt.label;
  flow_ = Flow::Goto;
}

bool Executor::resumeAt(const std::vector<tsql::StmtPtr>& statements, const std::string& label) {
  for (size_t i = 0; i < statements.size(); ++i) {
    if (!enter(*statements[i], label)) continue;
    runStatements(statements, i + 1);
    return true;
  }
  return false;
}

// True when `stmt` holds the label, having run what follows it inside `stmt`: the rest of a
// block or branch, and of a loop's body before the loop goes on.
bool Executor::enter(const tsql::Stmt& stmt, const std::string& label) {
  line_ = stmt.line;
  if (const auto* mark = stmt.as<tsql::LabelStmt>()) return compareCi(mark->name, label) == 0;
  if (const auto* block = stmt.as<tsql::BlockStmt>()) return resumeAt(block->body, label);
  if (const auto* branch = stmt.as<tsql::IfStmt>()) {
    return (branch->thenStmt && enter(*branch->thenStmt, label)) ||
           (branch->elseStmt && enter(*branch->elseStmt, label));
  }
  if (const auto* guarded = stmt.as<tsql::TryCatchStmt>()) {
    // Into a TRY block, whose CATCH then handles what fails after the label.
    if (!holds(stmt, label)) return false;
    runTry(*guarded, &label);
    return true;
  }
  if (const auto* loop = stmt.as<tsql::WhileStmt>()) {
    if (!loop->body || !enter(*loop->body, label)) return false;
    if (flow_ == Flow::Return || flow_ == Flow::Goto) return true;
    const bool broke = flow_ == Flow::Break;
    flow_ = Flow::Next;
    if (!broke) runOne(stmt);
    return true;
  }
  return false;
}
void Executor::run(const tsql::ContinueStmt&) { flow_ = Flow::Continue; }

void Executor::run(const tsql::ReturnStmt& stmt) {
  if (stmt.value) {
    DataType type;
    Cell v = scalar(*stmt.value, &type);
    Cell status = convert(v, type, tsql::DataType{TypeId::Int}, ConvertMode::Cast);
    returnStatus_ = status.kind == Cell::Kind::Int ? static_cast<int>(status.i) : 0;
  }
  flow_ = Flow::Return;
}

void Executor::run(const tsql::TryCatchStmt& stmt) { runTry(stmt, nullptr); }

// With `label`, the TRY block runs from that label on (a GOTO to it).
void Executor::runTry(const tsql::TryCatchStmt& stmt, const std::string* label) {
  std::optional<Message> error;
  ++catching_;
  try {
    if (label) {
      resumeAt(stmt.tryBody, *label);
    } else {
      runStatements(stmt.tryBody);
    }
  } catch (SqlError& e) {
    --catching_;
    if (e.reported) throw;
    error = e.messages.front();
  }
  if (!error) {
    --catching_;
    return;
  }
  // The failed statement is undone; SQLite may have ended the whole transaction with it.
  uint64_t descriptor = session_.transaction->descriptor();
  if (session_.transaction->abandon(false)) sink_.transactionChanged(TransactionChange::RolledBack, descriptor);
  std::optional<CaughtError> outer = std::move(caught_);
  caught_ = CaughtError{*error};
  try {
    runStatements(stmt.catchBody);
  } catch (...) {
    caught_ = std::move(outer);
    throw;
  }
  caught_ = std::move(outer);
}

// RAISERROR's message with its printf-style placeholders (%s, %d, %i, %u, %x, %o with flags,
// width and precision) replaced by the arguments' text.
std::string Executor::raiserrorText(const std::vector<tsql::ExprPtr>& args) {
  DataType type;
  Cell first = scalar(*args[0], &type);
  if (types::family(type.id) == types::Family::Integer) return message(static_cast<int>(first.i)).text;
  std::string format = first.kind == Cell::Kind::Null ? "" : toText(first, type);
  std::string out;
  size_t next = 3;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0123456789.*hlI").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) break;
    if (next < args.size()) {
      DataType argType;
      Cell v = scalar(*args[next++], &argType);
      out += v.kind == Cell::Kind::Null ? "(null)" : toText(v, argType);
    } else {
      out += "(null)";
    }
    i = j;
  }
  return out;
}

void Executor::run(const tsql::RaiserrorStmt& stmt) {
  DataType type;
  Message m;
  m.number = 50000;
  DataType firstType;
  Cell first = scalar(*stmt.args[0], &firstType);
  if (types::family(firstType.id) == types::Family::Integer && first.kind == Cell::Kind::Int)
    m.number = static_cast<int>(first.i);
  m.text = raiserrorText(stmt.args);
  m.severity = clampInt(scalar(*stmt.args[1], &type), 0, kMaxSeverity);
  m.state = clampInt(scalar(*stmt.args[2], &type), 0, 255);
  m.line = line_;
  m.procName = procedureName_;
  if (m.severity <= 10) {
    // Information: the batch goes on without an error.
    sink_.message(m);
    if (stmt.nowait) sink_.sendNow();
    done(false);
    return;
  }
  SqlError e(m);
  e.sendNow = stmt.nowait;
  throw e;
}

void Executor::run(const tsql::ThrowStmt& stmt) {
  Message m;
  if (stmt.args.empty()) {
    if (!caught_) fail(10704);
    m = caught_->message;
  } else {
    DataType type;
    Cell number = scalar(*stmt.args[0], &type);
    if (number.kind != Cell::Kind::Int || number.i < 50000 || number.i > INT32_MAX)
      fail(35100, {number.kind == Cell::Kind::Int ? std::to_string(number.i) : std::string("NULL")});
    Cell text = scalar(*stmt.args[1], &type);
    m.text = text.kind == Cell::Kind::Null ? "" : toText(text, type);
    m.number = static_cast<int>(number.i);
    m.state = clampInt(scalar(*stmt.args[2], &type), 0, 255);
    m.severity = 16;
    m.line = line_;
    m.procName = procedureName_;
  }
  SqlError e(m);
  e.thrown = true;
  throw e;
}

}  // namespace engine
