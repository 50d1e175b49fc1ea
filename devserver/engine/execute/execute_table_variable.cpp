// DECLARE @t TABLE (...): a table in tempdb named as SQL Server names a table variable's ("#"
// and eight hex digits), private to the session like a #table, read and written through the
// variable's name (Translator::tableName). It goes when the batch or procedure that declared
// it ends, and outlives every rollback: SQL Server's table variables are no part of
// transactions.

#include "engine/execute/executor.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/values/sql_error.h"

namespace engine {
namespace {

// Distinct for every declaration of the session: the count through a bijection of 32-bit numbers.
std::string tableVariableName(uint32_t count) {
  char name[16];
  std::snprintf(name, sizeof name, "#%08X", static_cast<unsigned>(count * 2654435761u));
  return name;
}

std::optional<TableMeta> tableOf(SessionState& session, const std::string& table) {
  return session.catalog->findTable(kTempdbId, kDboSchemaId, table);
}

// A table variable's rows (rowid first) and identity, as they stood before a rollback.
struct KeptTable {
  LiveTableVariable variable;
  std::vector<std::vector<Cell>> rows;
  std::optional<int64_t> identity;
};

}  // namespace

void Executor::declareTable(const tsql::VariableDecl& decl) {
  const std::string table = tableVariableName(++session_.tableVariablesDeclared);
  createTable(tsql::QualifiedName{{table}}, decl.name, decl.columns, decl.constraints);
  declare(decl.name, tsql::DataType{}, Cell::null(), table);
  session_.tableVariables.push_back({table, decl.name, &decl, this});
}

void Executor::dropTableVariables() {
  auto& live = session_.tableVariables;
  auto mine = [this](const LiveTableVariable& v) { return v.owner == this; };
  if (std::none_of(live.begin(), live.end(), mine)) return;
  // An attention may have ended the batch: the tables go all the same.
  const std::function<bool()> watch = session_.db->watching();
  session_.db->unwatch();
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    if (!mine(*it)) continue;
    try {
      session_.db->atomically([&] {
        if (auto t = tableOf(session_, it->table)) session_.catalog->dropTable(*t);
      });
      if (session_.transaction->count() > 0) session_.droppedTableVariables.push_back(it->table);
    } catch (const std::exception&) {
      // The writer is another session's for longer than the lock time-out: the table goes
      // with the session.
    }
  }
  live.erase(std::remove_if(live.begin(), live.end(), mine), live.end());
  session_.db->watch(watch);
}

std::function<void()> Executor::keepTableVariables(SessionState& session) {
  if (session.tableVariables.empty() && session.droppedTableVariables.empty()) return nullptr;
  auto kept = std::make_shared<std::vector<KeptTable>>();
  for (const LiveTableVariable& v : session.tableVariables) {
    std::optional<TableMeta> t = tableOf(session, v.table);
    if (!t) continue;
    KeptTable k{v, {}, t->identity ? t->identity->current : std::nullopt};
    if (t->stored) {
      std::string columns = "rowid";
      for (const ColumnMeta& c : t->columns) columns += ", " + TableMeta::columnSql(c.colid);
      Statement s(session.db->handle(), "SELECT " + columns + " FROM " + t->sqlName());
      while (s.step()) {
        std::vector<Cell> row;
        for (size_t i = 0; i <= t->columns.size(); ++i) row.push_back(s.column(static_cast<int>(i)));
        k.rows.push_back(std::move(row));
      }
    }
    kept->push_back(std::move(k));
  }
  return [&session, kept] {
    try {
      session.db->atomically([&] {
        // Gone again what the rollback brought back.
        for (const std::string& table : session.droppedTableVariables) {
          if (auto t = tableOf(session, table)) session.catalog->dropTable(*t);
        }
        if (session.transaction->count() == 0) session.droppedTableVariables.clear();
        for (const KeptTable& k : *kept) {
          std::optional<TableMeta> t = tableOf(session, k.variable.table);
          if (!t) {
            const tsql::VariableDecl& decl = *k.variable.decl;
            k.variable.owner->createTable(tsql::QualifiedName{{k.variable.table}}, decl.name, decl.columns,
                                          decl.constraints);
            t = tableOf(session, k.variable.table);
            if (!t) continue;
          }
          if (k.identity) session.catalog->setIdentityCurrent(*t, *k.identity);
          if (!t->stored && k.rows.empty()) continue;
          session.catalog->store(*t);
          session.db->exec("DELETE FROM " + t->sqlName());
          std::string columns = "rowid", values = "?1";
          for (size_t i = 0; i < t->columns.size(); ++i) {
            columns += ", " + TableMeta::columnSql(t->columns[i].colid);
            values += ", ?" + std::to_string(i + 2);
          }
          const std::string insert = "INSERT INTO " + t->sqlName() + " (" + columns + ") VALUES (" + values + ")";
          for (const std::vector<Cell>& row : k.rows) {
            Statement s(session.db->handle(), insert, row);
            s.step();
          }
        }
      });
    } catch (const std::exception&) {
      // The table variables stay as the rollback left them.
    }
  };
}

}  // namespace engine
