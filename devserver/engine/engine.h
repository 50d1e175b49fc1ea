// The stand-in server's engine: databases, catalogs, sessions and their transactions on SQLite.
//
// The wire layer (tds/, server/) owns sockets and bytes; it hands a session the text of a batch
// (or an RPC's statement and parameters) and a sink, and the engine reports what a SQL Server
// would send back, token by token, through the sink. The engine never sees a password or a
// socket. Each session has its own SQLite connection over one shared store, so sessions run
// at the same time: readers read a snapshot of the latest committed data and never wait,
// writers wait for the single writer (store.h, transaction.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/errors.h"
#include "sql/ast.h"
#include "engine/values/value.h"

namespace engine {

// What one statement's completion reports (the DONE token).
struct Done {
  bool hasCount = false;     // DONE_COUNT: rowCount is valid (off under SET NOCOUNT ON)
  uint64_t rowCount = 0;
  bool error = false;        // DONE_ERROR
  bool inProc = false;       // inside EXEC(...) or an RPC: DONEINPROC on the wire
  // SET NOCOUNT ON inside a procedure or an RPC's statements: SQL Server sends no DONEINPROC
  // for such a statement unless it ends a result set or failed.
  bool quiet = false;
  // The end of a procedure run by EXEC: RETURNSTATUS with `returnStatus`, then DONEPROC.
  bool procedureEnd = false;
  int32_t returnStatus = 0;
};

enum class TransactionChange { Began, Committed, RolledBack };

// Receives the response of a batch in order. The wire layer encodes as it goes; the engine
// never buffers a whole result set for the sink's sake.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  virtual void columns(const std::vector<ColumnInfo>& columns) = 0;  // starts a result set
  // A browse-mode result (FOR BROWSE): where its columns come from, right after columns().
  virtual void browseInfo(const BrowseInfo& /*info*/) {}
  virtual void row(const Row& row) = 0;
  virtual void done(const Done& done) = 0;        // one per statement
  virtual void message(const Message& message) = 0;   // INFO (severity <= 10) or ERROR
  virtual void databaseChanged(const std::string& newDb, const std::string& oldDb) = 0;
  // Polled between rows and statements; true when the client sent an attention. The engine
  // then stops the batch without a further done(): acknowledging it is the wire layer's.
  virtual bool cancelled() { return false; }
  // The same question asked while SQLite works or waits for the writer lock: every few
  // milliseconds, so it must look at the client each time.
  virtual bool attentionArrived() { return cancelled(); }
  // Sends what was reported so far to the client now rather than when packets fill
  // (RAISERROR WITH NOWAIT); a DONE not yet known to be the last stays.
  virtual void sendNow() {}
  // A transaction began, or ended with a commit or a rollback (ENVCHANGE on the wire).
  virtual void transactionChanged(TransactionChange, uint64_t /*descriptor*/) {}
};

// A transaction-manager request of the wire protocol, run as its T-SQL statement.
enum class TransactionRequest { Begin, Commit, Rollback, Save };

// A typed parameter of an RPC (sp_executesql): name as declared ("@P1"), its type and value.
struct Parameter {
  std::string name;
  tsql::DataType type;       // the value's, as sent
  Value value;
  std::string declaredType;  // as the call's declaration writes it ("nvarchar(10)"); "" = `type`
  bool output = false;       // passed by reference for a parameter declared OUTPUT
};

// An argument of an RPC to a stored procedure: by position when its name is "", else by
// name; `output` when the request passes it by reference.
struct ProcedureArgument {
  Parameter parameter;
  bool output = false;
};

// An OUTPUT parameter's value when the procedure has run, for its RETURNVALUE token.
struct ProcedureOutput {
  size_t argument = 0;  // the argument's position in the request
  std::string name;     // the procedure's parameter, as declared ("@o")
  ColumnInfo type;      // the argument's type as the request sent it
  Value value;
};

// How an RPC to a procedure ended: `ran` once its body started (before that, its refusal
// went to the sink as an error), `aborted` when an error ended the body before its end or
// RETURN, then its status and OUTPUT values.
struct ProcedureResult {
  bool ran = false;
  bool aborted = false;
  int32_t returnStatus = 0;
  std::vector<ProcedureOutput> outputs;
};

// A request's query-notification header: the SELECTs the request runs subscribe to the
// changes of the tables they read, and the notification goes to the named service's queue.
struct NotificationRequest {
  std::string message;     // the text the notification carries (the header's NotifyId)
  std::string deployment;  // "service=name;local database=db" (SSBDeployment)
  uint32_t timeoutSeconds = 0;  // 0: the default, five days
};

class Session;
struct CursorRefetch;  // the engine's own

// Where the rows of a server cursor came from, as Session::openCursor reads them: each stored
// table of the SELECT's FROM and, per row, the SQLite rowid of the row taken from each (0 where
// an outer join took none). A SELECT with DISTINCT, GROUP BY, an aggregate or UNION has rows
// that no table row stands behind: it has no tables, and its cursor is read only.
// `browse` says the same of the columns as the client sees them (TABNAME and COLINFO): its
// tables are `tables` by the names the statement used, in the same order. `refetch` reads the
// rows again by their keys (Session::refetchCursorRows); null where they cannot be.
struct CursorSource {
  std::vector<std::string> tables;         // the engine's own names for them
  std::vector<std::vector<int64_t>> keys;  // per row, one rowid per table
  tsql::CursorUse use;                     // FOR UPDATE [OF ...] / FOR READ ONLY
  BrowseInfo browse;
  std::shared_ptr<const CursorRefetch> refetch;
};

// The row a server cursor stands on, for UPDATE and DELETE ... WHERE CURRENT OF.
struct CursorPosition {
  std::vector<std::string> tables;  // as CursorSource has them
  std::vector<int64_t> keys;        // the current row's
  bool readOnly = false;
  std::vector<std::string> updatable;  // FOR UPDATE OF's columns; empty: all
};

// The connection's server cursors as a session's statements name them; the wire layer keeps
// them and hands the session this view.
class CursorDirectory {
 public:
  virtual ~CursorDirectory() = default;
  // The position of the cursor named `name` (sp_cursoroption's CURSOR_NAME), or the message
  // number why there is none: 16916 (no cursor has the name), 16930 (no current row).
  virtual std::optional<CursorPosition> position(const std::string& name, int& error) = 0;
  // A statement deleted or changed the row the named cursor stands on.
  virtual void currentRowChanged(const std::string& name, bool deleted) = 0;
};

// A column of a BULK LOAD: its name and the type its values come in.
struct BulkColumn {
  std::string name;
  tsql::DataType type;
};

// What the engine shows of the SQL Server version the server poses as.
struct ServerVersionInfo {
  std::string versionLine = "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)";  // @@VERSION's first line
  bool maxTypes = true;  // varchar(max) and the other (max) types are known (2005 on)
};

// What one statement may take, past which it fails with 701 and its session goes on.
struct InstanceLimits {
  std::size_t statementMemoryBytes = std::size_t{256} << 20;  // text, tree and string results
};

class Instance {
 public:
  // `dataPath` empty: the databases go to a temporary file that goes when the instance does.
  // Otherwise a SQLite file that keeps every database but tempdb, which starts empty at every
  // open. Throws std::runtime_error when the file cannot be opened or another server has it.
  static std::unique_ptr<Instance> open(const std::string& dataPath, const ServerVersionInfo& version = {},
                                        const InstanceLimits& limits = {});
  virtual ~Instance() = default;

  // A new session with its own @@SPID and SQLite connection, current database master. Any
  // thread may use it, one at a time; its open transaction rolls back when it goes.
  virtual std::unique_ptr<Session> connect() = 0;

  // Runs a script as SA: batches separated by lines that hold only GO (any case, blanks
  // around it allowed). Messages and errors go to `sink`; returns false if any batch failed.
  virtual bool runScript(std::string_view text, BatchSink& sink) = 0;
};

// What a client told of itself at login and how it came: HOST_NAME(), APP_NAME() and the
// sys.dm_exec_sessions and sys.dm_exec_connections views show it. A session that no client
// logged in to (a load script, a test) keeps the defaults and lists no connection.
struct ClientFacts {
  std::string hostName;       // LOGIN7's HostName, UTF-8
  std::string appName;        // AppName
  std::string interfaceName;  // CltIntName ("ODBC", "DB-Library")
  std::string loginName = "sa";
  std::string clientAddress;  // "127.0.0.1"; "" without a connection
  int clientPort = 0;
  std::string localAddress;
  int localPort = 0;
  uint32_t tdsVersion = 0;  // as LOGIN7 sent it (0x74000004)
  int32_t hostProcessId = 0;
  int packetSize = 4096;    // bytes, as agreed
  bool encrypted = false;   // the whole connection, not only its login
};

class Session {
 public:
  virtual ~Session() = default;

  virtual int spid() const = 0;
  virtual std::string currentDatabase() const = 0;

  // Makes `database` current (case-insensitive; "" = master). Returns false with message 4060
  // in `error` when it does not exist. Used by the login.
  virtual bool useDatabase(const std::string& database, Message& error) = 0;
  // The login's own options: without ODBC's defaults (DB-Library) QUOTED_IDENTIFIER starts OFF.
  // What the session has then is what a connection reset returns to.
  virtual void setLoginOptions(bool odbcDefaults) = 0;
  // The client's facts, once its login is accepted.
  virtual void setClient(const ClientFacts& client) = 0;

  // sp_reset_connection: the open transaction rolls back (unless `keepTransaction`), the
  // session's #objects go, and its options and database return to what the login left.
  virtual void resetConnection(bool keepTransaction) = 0;

  // Runs a batch (UTF-8 text). Every statement ends with sink.done(); an error ends its
  // statement (message() then done() with error set) and the batch goes on, unless it is one
  // of the errors that end the batch in SQL Server.
  virtual void executeBatch(std::string_view text, BatchSink& sink) = 0;
  // A BULK LOAD message's rows, for the INSERT BULK the session ran last; one DONE.
  virtual void bulkLoad(const std::vector<BulkColumn>& columns, std::vector<std::vector<Value>>& rows,
                        BatchSink& sink) = 0;
  // The collation (wire::packCollation, 0 for the server's) of each of `columns` in the table
  // of the pending INSERT BULK; 0 for a name the table lacks, or all 0 without one pending.
  virtual std::vector<uint64_t> bulkCollations(const std::vector<std::string>& columns) const = 0;

  // Whether the statement that ran last was a WRITETEXT BULK, whose data the next BULK LOAD
  // message brings; textLoad() writes that data (the bytes as the client sent them: the code
  // page of the column's collation for text, UTF-16LE for ntext) and answers with one DONE.
  virtual bool textLoadPending() const = 0;
  virtual void textLoad(const std::string& data, BatchSink& sink) = 0;

  // sp_executesql: runs `text` with the typed parameters bound by name. Gives the last values
  // of the `output` ones (`argument` is the index in `params`), in the order of `params`.
  virtual std::vector<ProcedureOutput> executeWithParameters(std::string_view text,
                                                             const std::vector<Parameter>& params,
                                                             BatchSink& sink) = 0;
  // A server cursor's statement: run as executeWithParameters runs it, where a SELECT may end
  // in FOR UPDATE or FOR READ ONLY and a single SELECT tells in `source` where its rows are from.
  virtual void openCursor(std::string_view text, const std::vector<Parameter>& params, BatchSink& sink,
                          CursorSource& source) = 0;
  // The cursors WHERE CURRENT OF finds; nullptr (the start): none.
  virtual void setCursorDirectory(CursorDirectory* cursors) = 0;
  // A keyset cursor's rows as they stand now, with the changes of every statement and of
  // other sessions that committed: rows[i] is the row of source.keys[first + i] (for `count`
  // rows), empty where that row is gone. false when `source` has no refetch, or when they
  // could not be read (the error gone to `sink`).
  virtual bool refetchCursorRows(const CursorSource& source, std::size_t first, std::size_t count,
                                 std::vector<std::optional<Row>>& rows, BatchSink& sink) = 0;
  // The query-notification header of the request about to run, or none; it holds until the
  // next call.
  virtual void requestNotifications(std::optional<NotificationRequest> request) = 0;

  // An RPC to a procedure by name ("p", "dbo.p", "#p"), resolved and run as EXEC runs it. Its
  // statements report DONEINPROC; the procedure's own end (RETURNSTATUS, RETURNVALUEs,
  // DONEPROC) is the caller's to send, from the result.
  virtual ProcedureResult callProcedure(const std::string& name, const std::vector<ProcedureArgument>& args,
                                        BatchSink& sink) = 0;

  // sp_prepare: what `text` would return, without running it (SET FMTONLY ON): each SELECT
  // reports its columns and an empty done(); nothing else runs or changes.
  virtual void describeWithParameters(std::string_view text, const std::vector<Parameter>& params,
                                      BatchSink& sink) = 0;

  // BEGIN TRANSACTION, COMMIT, ROLLBACK [name] or SAVE TRANSACTION name, as a statement of
  // its own; errors and the ENVCHANGE go to the sink. `beginNew`: after a commit or rollback,
  // a new transaction begins at once.
  virtual void transactionRequest(TransactionRequest request, const std::string& name, bool beginNew,
                                  BatchSink& sink) = 0;
  virtual int transactionCount() const = 0;  // @@TRANCOUNT

  // Counts statements of this session that changed stored data (INSERT/UPDATE/DELETE with
  // rows affected, CREATE, DROP).
  virtual uint64_t writeCount() const = 0;
};

// Splits a script into batches at lines holding only GO, as sqlcmd does.
std::vector<std::string> splitBatches(std::string_view script);

// The catalog procedures the engine serves ("sp_tables", "sp_columns", ...; lower case, bare).
bool isCatalogProcedure(std::string_view bare);

}  // namespace engine
