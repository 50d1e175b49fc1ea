// INSERT BULK and the BULK LOAD message that follows it (what bcp and the drivers' bulk copy
// send). INSERT BULK names the table, its columns and the options, and is kept on the session;
// the BULK LOAD's rows then go in as one INSERT each inside one transaction, all or nothing.
//
// The options as SQL Server has them: without KEEP_NULLS a NULL for a column with a DEFAULT
// takes the default; without KEEPIDENTITY (or IDENTITY_INSERT ON for the table) the identity
// column's values are new ones; without
// CHECK_CONSTRAINTS the CHECK constraints are not checked (NOT NULL, keys and types are).
// TABLOCK, ROWS_PER_BATCH, KILOBYTES_PER_BATCH and ORDER are hints with nothing to do here,
// and FIRE_TRIGGERS has none to fire: this server fires no triggers.

#include <map>

#include "engine/execute/executor.h"
#include "engine/values/collation.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

namespace engine {
namespace {

std::string bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) out += c == ']' ? std::string("]]") : std::string(1, c);
  return out + "]";
}

bool has(const std::vector<std::string>& options, const char* option) {
  for (const std::string& o : options)
    if (o == option) return true;
  return false;
}

// Passes on what a row's INSERT says, but not its DONE: the load answers with one DONE.
class QuietSink : public BatchSink {
 public:
  explicit QuietSink(BatchSink& out) : out_(out) {}
  void columns(const std::vector<ColumnInfo>&) override {}
  void row(const Row&) override {}
  void done(const Done&) override {}
  void message(const Message& m) override { out_.message(m); }
  void databaseChanged(const std::string& newDb, const std::string& oldDb) override {
    out_.databaseChanged(newDb, oldDb);
  }
  bool cancelled() override { return out_.cancelled(); }
  bool attentionArrived() override { return out_.attentionArrived(); }

 private:
  BatchSink& out_;
};

}  // namespace

void Executor::run(const tsql::InsertBulkStmt& stmt) {
  Translator tr = translator();
  ResolvedTable rt = tr.userTable(stmt.table);
  for (const std::string& c : stmt.columns)
    if (!rt.table.column(c)) fail(207, {c});
  PendingBulk bulk;
  bulk.name = stmt.table;
  for (const std::string& part : stmt.table.parts) bulk.table += (bulk.table.empty() ? "" : ".") + bracketed(part);
  bulk.options = stmt.options;
  bulk.columns = rt.table.columns;
  session_.pendingBulk = std::move(bulk);
  done(false);
}

void Executor::bulkLoad(const std::vector<BulkColumn>& columns, std::vector<std::vector<Value>>& rows) {
  try {
    if (!session_.pendingBulk) fail(50000, {"A bulk load must follow an INSERT BULK statement."});
    PendingBulk bulk = std::move(*session_.pendingBulk);
    session_.pendingBulk.reset();
    const int64_t count = loadRows(bulk, columns, rows);
    session_.rowCount = count;
    done(true, static_cast<uint64_t>(count));
  } catch (SqlError& e) {
    report(e);
  }
}

// The rows in one transaction of their own (or the session's open one); the first error
// undoes them all.
int64_t Executor::loadRows(const PendingBulk& bulk, const std::vector<BulkColumn>& columns,
                           std::vector<std::vector<Value>>& rows) {
  Translator tr = translator();
  ResolvedTable rt = tr.userTable(bulk.name);
  const TableMeta& t = rt.table;
  const bool keepNulls = has(bulk.options, "KEEP_NULLS");
  // bcp -E sends SET IDENTITY_INSERT ON before INSERT BULK, where others say KEEPIDENTITY.
  const bool keepIdentity = has(bulk.options, "KEEPIDENTITY") ||
                            session_.identityInsert == std::make_optional(std::make_pair(t.dbid, t.id));
  std::vector<const ColumnMeta*> targets;
  std::vector<bool> hasDefault;
  for (const BulkColumn& c : columns) {
    const ColumnMeta* target = t.column(c.name);
    if (!target) fail(207, {c.name});
    targets.push_back(target);
    bool withDefault = false;
    for (const ObjectMeta& o : t.constraints) withDefault = withDefault || (o.xtype == "D" && o.parentColumn == target->colid);
    hasDefault.push_back(withDefault);
  }
  QuietSink quiet(sink_);
  Executor inner(server_, session_, quiet, inProc_, depth_ + 1);
  for (size_t i = 0; i < columns.size(); ++i) inner.declare("@b" + std::to_string(i + 1), columns[i].type, Cell::null());
  const bool ownTransaction = session_.transaction->count() == 0;
  const auto savedIdentity = session_.identityInsert;
  const bool savedSkip = session_.skipChecks;
  if (keepIdentity && t.identity) session_.identityInsert = std::make_pair(t.dbid, t.id);
  session_.skipChecks = !has(bulk.options, "CHECK_CONSTRAINTS");
  auto restore = [&] {
    session_.identityInsert = savedIdentity;
    session_.skipChecks = savedSkip;
  };
  std::map<std::string, tsql::Batch> statements;  // by the columns a row leaves out
  int64_t count = 0;
  try {
    if (ownTransaction) inner.runText("BEGIN TRANSACTION");
    for (std::vector<Value>& row : rows) {
      if (row.size() != columns.size()) fail(50000, {"A row of the bulk load does not match its column list."});
      std::string omitted(columns.size(), '-');
      for (size_t i = 0; i < columns.size(); ++i) {
        bool identity = t.identity && t.identity->colid == targets[i]->colid && !keepIdentity;
        if (identity || (!keepNulls && row[i].isNull() && hasDefault[i])) omitted[i] = 'x';
      }
      auto found = statements.find(omitted);
      if (found == statements.end()) found = statements.emplace(omitted, insertFor(bulk.table, columns, omitted)).first;
      for (size_t i = 0; i < columns.size(); ++i) {
        if (omitted[i] == 'x') continue;
        Variable& v = inner.variable("@b" + std::to_string(i + 1));
        v.value = toCell(row[i], v.type);
      }
      inner.exec(*found->second.statements[0]);
      ++count;
    }
    if (ownTransaction) inner.runText("COMMIT TRANSACTION");
  } catch (SqlError& e) {
    // A failed load is not a statement SQL Server terminates: no 3621 after its error.
    std::erase_if(e.messages, [](const Message& m) { return m.number == 3621; });
    restore();
    if (ownTransaction && session_.transaction->count() > 0) inner.runText("ROLLBACK TRANSACTION");
    throw;
  }
  restore();
  return count;
}

// INSERT INTO table (the columns not left out) VALUES (@b1, ...), parsed once per shape.
tsql::Batch Executor::insertFor(const std::string& table, const std::vector<BulkColumn>& columns,
                                const std::string& omitted) {
  std::string names, values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (omitted[i] == 'x') continue;
    names += (names.empty() ? "" : ", ") + bracketed(columns[i].name);
    values += (values.empty() ? "" : ", ") + std::string("@b") + std::to_string(i + 1);
  }
  std::string text = names.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                   : "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
  tsql::ParseOptions options;
  options.maxTypes = server_.version.maxTypes;
  auto parsed = tsql::parseBatch(text, options);
  if (auto* batch = std::get_if<tsql::Batch>(&parsed)) return std::move(*batch);
  fail(50000, {"The bulk load's column names do not make an INSERT."});
}

}  // namespace engine
