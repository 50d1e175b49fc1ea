// What the sessions of one instance share (the store, the catalog's ids, the list of live
// sessions and their @@SPIDs) and what each session has of its own: its SQLite connection,
// catalog and transaction. Batches of different sessions run at the same time; only the list
// of sessions is behind a lock, never a batch.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/execute/broker.h"
#include "engine/engine.h"
#include "engine/catalog/sqlite_db.h"
#include "engine/catalog/store.h"
#include "engine/execute/transaction.h"
#include "engine/translate/sql_functions.h"
#include "engine/translate/translator.h"
#include "engine/values/datetime.h"

namespace engine {

// INSERT BULK's table and options, until the BULK LOAD message that it announces.
struct PendingBulk {
  tsql::QualifiedName name;
  std::string table;  // the name with each part quoted, for the rows' INSERT
  std::vector<std::string> options;
  std::vector<ColumnMeta> columns;  // the table's, as INSERT BULK found them
};

// WRITETEXT BULK's column and row, until the BULK LOAD message that brings the data.
struct PendingText {
  TableMeta table;
  int colid = 0;
  int64_t rowid = 0;
};

// The SET options a session has, which a connection reset puts back as the login left them.
struct SessionOptions {
  bool nocount = false;
  bool implicitTransactions = false;  // SET IMPLICIT_TRANSACTIONS
  bool xactAbort = false;             // SET XACT_ABORT
  bool fmtOnly = false;               // SET FMTONLY: statements report their columns, none runs
  bool quotedIdentifier = true;       // off: "text" is a string literal
  // SET ANSI_PADDING: off, a char(n) NULL or varchar(n) column created keeps no trailing
  // blanks. ODBC and OLE DB logins have it on, DB-Library's off, as SQL Server sets them.
  bool ansiPadding = true;
  bool ansiWarnings = true;           // on: an aggregate that skips a NULL warns (8153)
  int dateFirst = 7;                  // us_english: weeks start on Sunday
  int64_t textSize = 2147483647;      // what ODBC logins get; @@TEXTSIZE
  datetime::Order dateFormat = datetime::Order::MonthDayYear;  // SET DATEFORMAT; us_english's
};

class Executor;

// A T-SQL cursor (DECLARE ... CURSOR): its query, and once open its rows, kept as they were
// when it opened, and where it stands. Its rows' source rows (CursorSource) let UPDATE and
// DELETE ... WHERE CURRENT OF find the table row behind the current one.
struct SqlCursor {
  std::string name;     // as declared
  bool scroll = false;  // any FETCH direction; else NEXT only
  bool counted = true;  // @@CURSOR_ROWS gives its rows once open; -1 for dynamic and forward cursors
  bool readOnly = false;
  bool keepsDeleted = true;  // a row deleted through it stays in a static cursor; elsewhere a hole
  std::shared_ptr<const tsql::Batch> query;   // its one SelectStmt
  std::map<std::string, Variable> variables;  // the batch's variables as DECLARE saw them
  uint64_t serial = 0;  // which cursor of the session this is, for @@CURSOR_ROWS
  bool open = false;
  std::vector<ColumnInfo> columns;
  std::vector<Row> rows;
  std::vector<bool> deleted;
  CursorSource source;
  int64_t position = 0;  // the current row, 1-based; 0 before the first, rows + 1 after the last
};

// A table variable alive in the session: its table's name in tempdb, the variable's name, its
// declaration (to make it again when a rollback undid that) and the executor whose batch or
// procedure declared it, which outlives it.
struct LiveTableVariable {
  std::string table;
  std::string name;
  const tsql::VariableDecl* decl = nullptr;
  Executor* owner = nullptr;
};

struct SessionState {
  SessionState(std::unique_ptr<SqliteDb> connection, CatalogIds& ids)
      : db(std::move(connection)),
        catalog(std::make_unique<Catalog>(*db, ids)),
        transaction(std::make_unique<Transaction>(*db)) {}

  int spid = 0;
  std::atomic<int64_t> dbid{kMasterId};  // read by other sessions' DROP DATABASE
  std::string dbName = "master";
  SessionOptions options;
  SessionOptions loginOptions;  // what a connection reset goes back to
  int64_t rowCount = 0;  // @@ROWCOUNT
  int lastError = 0;     // @@ERROR: the last statement's error number, 0 when it succeeded
  uint64_t writeCount = 0;
  std::unique_ptr<SqliteDb> db;
  std::unique_ptr<Catalog> catalog;
  std::unique_ptr<Transaction> transaction;
  // SET IDENTITY_INSERT t ON: (dbid, table id) of the one table that takes explicit values.
  std::optional<std::pair<int64_t, int64_t>> identityInsert;
  std::optional<int64_t> lastIdentity;  // @@IDENTITY and SCOPE_IDENTITY()
  std::optional<PendingBulk> pendingBulk;
  std::optional<PendingText> pendingText;
  CursorDirectory* cursors = nullptr;  // the connection's server cursors, for WHERE CURRENT OF
  bool skipChecks = false;  // a bulk load without CHECK_CONSTRAINTS: INSERT leaves CHECKs alone
  uint64_t serial = 0;  // unique among the instance's sessions, unlike @@SPID: names its #tables
  // Table variables are no part of transactions: each rollback puts them back as they were.
  std::vector<LiveTableVariable> tableVariables;
  // The tables of table variables gone while a transaction was open, which its rollback would
  // bring back.
  std::vector<std::string> droppedTableVariables;
  uint32_t tableVariablesDeclared = 0;
  ClientFacts client;
  // Query notifications: the running request's header, the changes of stored tables not yet
  // committed (noted only while the broker has subscriptions), and the messages RECEIVE took
  // inside the open transaction, which its rollback puts back.
  std::optional<NotificationRequest> notification;
  std::vector<TableChange> changes;
  std::vector<std::pair<QueueKey, BrokerMessage>> received;
  // GLOBAL cursors, by lower-cased name: they live until DEALLOCATE or the session's end.
  std::map<std::string, SqlCursor> globalCursors;
  int fetchStatus = -9;        // @@FETCH_STATUS: no FETCH yet
  int64_t cursorRows = 0;      // @@CURSOR_ROWS, of the cursor opened last
  uint64_t cursorRowsOf = 0;   // that cursor's serial
  uint64_t cursorsDeclared = 0;
  // What the sys.dm_exec_* views show of this session: written by its own thread at the start
  // and end of each request, read by any session, both under the server's mutex.
  LiveSession published;
};

// @@SPID values from 51 up, the lowest free one first, so that they stay small however many
// sessions come and go.
class SpidPool {
 public:
  int take() {
    if (freed_.empty()) return next_++;
    int spid = *freed_.begin();
    freed_.erase(freed_.begin());
    return spid;
  }
  void give(int spid) { freed_.insert(spid); }

 private:
  int next_ = 51;
  std::set<int> freed_;
};

struct ServerState {
  explicit ServerState(const std::string& dataPath) : store(dataPath, registerSqlFunctions) {}

  Store store;
  CatalogIds ids;
  // Guards `sessions`, `spids`, `globalTempUsers` and each session's `published`.
  std::mutex mutex;
  std::vector<SessionState*> sessions;
  SpidPool spids;
  uint64_t nextSerial = 1;
  // Each ##table (lower-cased name) and the serials of the sessions that used it: it goes
  // when the last of them ends.
  std::map<std::string, std::set<uint64_t>> globalTempUsers;
  ServerVersionInfo version;
  InstanceLimits limits;
  Broker broker;
};

}  // namespace engine
