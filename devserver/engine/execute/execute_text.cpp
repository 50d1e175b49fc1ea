// WRITETEXT, UPDATETEXT and READTEXT: a text, ntext or image value reached through its text
// pointer (engine/values/text_pointer.h), written whole, changed in place or read in part.
// WRITETEXT BULK keeps its target on the session until the BULK LOAD message that brings the
// data. Offsets and lengths count bytes of text (code page 936) and image, characters of
// ntext. None of them reports a row count, but READTEXT's result.

#include <algorithm>
#include <cstdlib>

#include "engine/execute/executor.h"
#include "engine/values/sql_error.h"
#include "engine/values/text_pointer.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"

namespace engine {
namespace {

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// An offset or length argument: nullopt for NULL.
std::optional<int64_t> count(const Cell& c) {
  if (c.kind == Cell::Kind::Null) return std::nullopt;
  if (c.kind == Cell::Kind::Int) return c.i;
  if (c.kind == Cell::Kind::Real) return static_cast<int64_t>(c.d);
  return std::strtoll(c.s.c_str(), nullptr, 10);
}

}  // namespace

Executor::TextTarget Executor::textTarget(const tsql::QualifiedName& column, const tsql::Expr& pointer,
                                          const char* function) {
  tsql::QualifiedName tableName;
  tableName.parts.assign(column.parts.begin(), column.parts.end() - 1);
  Translator tr = translator();
  TextTarget target;
  target.table = tr.userTable(tableName).table;
  target.column = target.table.column(column.object());
  if (!target.column) fail(207, {column.object()});
  Cell value = scalar(pointer);
  if (value.kind == Cell::Kind::Null) fail(7133, {function});
  std::optional<TextPointer> p = decodeTextPointer(value.s);
  if (!p) fail(7123, {hex(value.s)});
  if (p->dbid != target.table.dbid || p->objectId != target.table.id || p->colid != target.column->colid ||
      !types::isLob(target.column->type.id))
    fail(7125);
  target.rowid = p->rowid;
  bool found = false;
  if (target.table.stored) {
    Statement s(session_.db->handle(), "SELECT 1 FROM " + target.table.sqlName() + " WHERE rowid = ?1",
                {Cell::integer(target.rowid)});
    found = s.step();
  }
  if (!found) fail(7123, {hex(value.s)});
  return target;
}

Cell Executor::storedText(const TextTarget& target) {
  Statement s(session_.db->handle(),
              "SELECT " + TableMeta::columnSql(target.column->colid) + " FROM " + target.table.sqlName() +
                  " WHERE rowid = ?1",
              {Cell::integer(target.rowid)});
  return s.step() ? s.column(0) : Cell::null();
}

// Sets the target's value to `valueSql`, whose parameters are `bindings` (?1 onwards).
void Executor::writeStoredText(const TextTarget& target, const std::string& valueSql,
                               const std::vector<Cell>& bindings) {
  std::vector<Cell> all = bindings;
  all.push_back(Cell::integer(target.rowid));
  write("UPDATE " + target.table.sqlName() + " SET " + TableMeta::columnSql(target.column->colid) + " = " +
            valueSql + " WHERE rowid = ?" + std::to_string(all.size()),
        all, &target.table, "UPDATE");
  ++session_.writeCount;
}

void Executor::run(const tsql::WriteTextStmt& stmt) {
  TextTarget target = textTarget(stmt.column, *stmt.pointer, "WriteText");
  if (stmt.bulk) {
    session_.pendingText = PendingText{std::move(target.table), target.column->colid, target.rowid};
    done(false);
    return;
  }
  Translator tr = translator();
  Scope none;
  std::string value = tr.convert(tr.expr(*stmt.data, none), target.column->type, ConvertMode::Assign);
  writeStoredText(target, value, tr.bindings());
  done(false);
}

void Executor::textLoad(const std::string& data) {
  try {
    if (!session_.pendingText) fail(50000, {"A text load must follow a WRITETEXT BULK statement."});
    PendingText pending = std::move(*session_.pendingText);
    session_.pendingText.reset();
    TextTarget target{std::move(pending.table), nullptr, pending.rowid};
    for (const ColumnMeta& c : target.table.columns)
      if (c.colid == pending.colid) target.column = &c;
    if (!target.column) fail(207, {std::to_string(pending.colid)});
    writeStoredText(target, "?1", {lobFromUnits(data, target.column->type)});
    done(false);
  } catch (SqlError& e) {
    report(e);
  }
}

void Executor::run(const tsql::UpdateTextStmt& stmt) {
  TextTarget target = textTarget(stmt.column, *stmt.pointer, "UpdateText");
  const tsql::DataType& type = target.column->type;
  const std::size_t unit = lobUnitBytes(type.id);
  std::string units = lobUnits(storedText(target), type);
  const int64_t length = static_cast<int64_t>(units.size() / unit);
  const int64_t offset = count(scalar(*stmt.offset)).value_or(length);
  if (offset < 0 || offset > length) fail(7116, {std::to_string(offset)});
  const int64_t removed = count(scalar(*stmt.deleteLength)).value_or(length - offset);
  if (removed < 0 || offset + removed > length) fail(7135, {std::to_string(removed)});
  std::string inserted;
  if (stmt.sourcePointer) {
    TextTarget source = textTarget(stmt.sourceColumn, *stmt.sourcePointer, "UpdateText");
    inserted = lobUnits(storedText(source), type);
  } else if (stmt.data) {
    Translator tr = translator();
    Scope none;
    std::string value = tr.convert(tr.expr(*stmt.data, none), target.column->type, ConvertMode::Assign);
    Statement s(session_.db->handle(), "SELECT " + value, tr.bindings());
    if (s.step()) inserted = lobUnits(s.column(0), type);
  }
  units.replace(static_cast<std::size_t>(offset) * unit, static_cast<std::size_t>(removed) * unit, inserted);
  writeStoredText(target, "?1", {lobFromUnits(std::move(units), type)});
  done(false);
}

void Executor::run(const tsql::ReadTextStmt& stmt) {
  TextTarget target = textTarget(stmt.column, *stmt.pointer, "ReadText");
  const tsql::DataType& type = target.column->type;
  const std::size_t unit = lobUnitBytes(type.id);
  Cell stored = storedText(target);
  std::string units = lobUnits(stored, type);
  const int64_t length = static_cast<int64_t>(units.size() / unit);
  const int64_t offset = count(scalar(*stmt.offset)).value_or(0);
  int64_t size = count(scalar(*stmt.size)).value_or(0);
  // Size 0 reads 4 KB, as far as the value goes.
  if (size == 0 && offset >= 0 && offset <= length) size = std::min<int64_t>(4096 / unit, length - offset);
  if (offset < 0 || size < 0 || offset + size > length) fail(7124, {std::to_string(length)});
  size = std::min<int64_t>(size, session_.options.textSize / static_cast<int64_t>(unit));
  std::vector<ColumnInfo> columns{{target.column->name, types::exprType(target.column->type), true}};
  sink_.columns(columns);
  Cell part = stored.kind == Cell::Kind::Null
                  ? Cell::null()
                  : lobFromUnits(units.substr(static_cast<std::size_t>(offset) * unit,
                                              static_cast<std::size_t>(size) * unit),
                                 type);
  sink_.row({toValue(part, columns[0].type)});
  session_.rowCount = 1;
  done(true, 1);
}

}  // namespace engine
