// Runs the statements of one batch (or of one EXEC string or procedure body) against the
// shared state and reports to the sink. An error ends its statement: the executor sends the
// error's messages and a DONE with the error bit and goes on with the next statement. The
// errors that end the batch in SQL Server are thrown on (marked as reported), so that every
// enclosing EXEC ends too; inside TRY an error goes unreported to its CATCH. The transaction statements drive the session's Transaction and
// tell the sink when one begins or ends.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/execute/server_state.h"
#include "engine/translate/translator.h"
#include "engine/values/sql_error.h"
#include "sql/ast.h"

namespace engine {

struct InsertPlan;

// How a keyset cursor's rows are read again: its SELECT for the one row whose keys the last
// `keys` bindings hold (Translator's refetchSql).
struct CursorRefetch {
  std::string sql;
  std::vector<Cell> bindings;
  std::vector<ColumnInfo> columns;
  std::vector<int> pointers;  // per column, the SQLite column of its text pointer, or -1
  size_t keys = 0;
};

// The rows of source.keys[first, first + count) as the store has them now (refetch.sql run
// once per row); empty for a row that is gone.
void refetchRows(SqliteDb& db, const CursorRefetch& refetch, const std::vector<std::vector<int64_t>>& keys,
                 size_t first, size_t count, std::vector<std::optional<Row>>& rows);

class Executor {
 public:
  static constexpr int kMaxNesting = 32;  // EXEC, procedures and sp_executesql inside each other

  // `inProc`: statements report DONEINPROC (inside EXEC or an RPC). `depth`: EXEC nesting.
  Executor(ServerState& server, SessionState& session, BatchSink& sink, bool inProc, int depth);

  void runText(std::string_view text);
  // As SET FMTONLY ON: each SELECT reports its columns and an empty DONE, DECLARE declares,
  // nothing else runs. sp_prepare's answer.
  void describeText(std::string_view text);
  // A transaction-manager request, answered as its statement would be.
  void runTransactionRequest(TransactionRequest request, const std::string& name, bool beginNew);
  // `table`: a table variable's table in tempdb.
  void declare(const std::string& name, const tsql::DataType& type, Cell value, const std::string& table = "");
  // A declared variable's value as it stands, and its type (an RPC's OUTPUT parameter).
  Value variableValue(const std::string& name, tsql::DataType* type);
  // An RPC to a procedure by name, run as EXEC runs it (execute_call.cpp).
  ProcedureResult callProcedure(const std::string& name, const std::vector<ProcedureArgument>& args);
  // The rows of a BULK LOAD into the table its INSERT BULK named (execute_bulk.cpp).
  void bulkLoad(const std::vector<BulkColumn>& columns, std::vector<std::vector<Value>>& rows);
  // The data of the WRITETEXT BULK the session ran last (execute_text.cpp).
  void textLoad(const std::string& data);
  // The text run next opens a server cursor: its SELECT may have FOR UPDATE or FOR READ ONLY,
  // and tells `source` where its rows come from.
  void openingCursor(CursorSource* source) { cursorSource_ = source; }

 private:
  // The batch loop, errors and what every statement uses (executor.cpp).
  void runBatch(const tsql::Batch& batch);
  // Runs statements in order, from `from`, until one ends the batch, or BREAK, CONTINUE,
  // RETURN or GOTO.
  void runStatements(const std::vector<tsql::StmtPtr>& statements, size_t from = 0);
  // One statement; its error is reported and ends it, unless a TRY takes it or it ends the batch.
  void runOne(const tsql::Stmt& stmt);
  bool endsBatch(const SqlError& e) const;
  void report(SqlError& e);
  void locate(SqlError& e) const;
  void exec(const tsql::Stmt& stmt);
  // An executor for an EXEC, a procedure or sp_executesql one level down, inside this one's
  // TRY and CATCH blocks.
  Executor nested();
  // A translator over the session as it stands now, for one statement.
  Translator translator() const;
  Cell scalar(const tsql::Expr& e, tsql::DataType* type = nullptr);
  bool condition(const tsql::Expr& e);
  void done(bool counted, uint64_t rows = 0);
  void assignedOne();  // a variable's assignment: @@ROWCOUNT 1 and its counted DONE

  // One run per statement kind, each in its execute_<kind>.cpp unless its family's file is named.
  void run(const tsql::SelectStmt& stmt);
  void selectInto(const tsql::Select& query);
  // SELECT @v = ... (execute_assign.cpp).
  bool assignsVariables(const tsql::Select& query);
  void assignVariables(const tsql::Select& query);
  void run(const tsql::InsertStmt& stmt);
  int64_t insertRows(Translator& tr, const InsertPlan& plan, const std::string& source);
  void run(const tsql::UpdateStmt& stmt);
  void run(const tsql::DeleteStmt& stmt);
  void run(const tsql::TruncateStmt& stmt);
  // MERGE (execute_merge.cpp).
  void run(const tsql::MergeStmt& stmt);

  // What INSERT, UPDATE, DELETE and SELECT ... INTO share (execute_write.cpp).
  // The one table an UPDATE or DELETE changes, resolved, as its SET and WHERE see it.
  struct WriteTarget {
    ResolvedTable resolved;
    std::string alias;  // the table's alias in the statement's SQL
    Scope scope;
    // With a FROM list: its SQL, the target among its items, and the target row's rowid there.
    std::string from;
    std::string rowid;
    // What a SELECT of the rows the statement changes reads from.
    std::string source() const { return from.empty() ? table().sqlName() + " AS " + alias : from; }
    const TableMeta& table() const { return resolved.table; }
  };
  WriteTarget writeTarget(Translator& tr, const tsql::QualifiedName& name, const std::vector<tsql::TableRefPtr>& from);
  static Scope targetScope(const tsql::QualifiedName& written, const TableMeta& table,
                           const std::string& alias);
  // WHERE CURRENT OF: the condition that finds the target's row behind the cursor's current
  // row; `assigned` are the columns an UPDATE sets, which FOR UPDATE OF must list.
  std::string currentRowCondition(const tsql::CurrentOf& currentOf, const WriteTarget& target,
                                  const std::vector<std::string>& assigned);
  // Tells the cursor when the statement changed its current row.
  void changedCurrentRow(const tsql::CurrentOf& currentOf, int64_t rows, bool deleted);
  // Runs a data-changing statement atomically; returns the rows it changed.
  int64_t write(const std::string& sql, const std::vector<Cell>& bindings, const TableMeta* table,
                const char* verb);
  void finishWrite(int64_t rows);
  int64_t maxRowid(const TableMeta& t);
  void enforceChecks(const TableMeta& t, const char* verb, const std::string& rows);
  static bool isDuplicateKey(const SqlError& e);
  SqlError duplicateKey(const TableMeta& t, const std::string& sqliteText, const std::string& with,
                        const std::vector<const ColumnMeta*>& columns, const std::vector<Cell>& bindings);

  // Tables, schemas and databases (execute_definition.cpp).
  void run(const tsql::CreateTableStmt& stmt);
  // CREATE TABLE's work, also a table variable's table; `shown` names it in messages.
  void createTable(const tsql::QualifiedName& table, const std::string& shown,
                   const std::vector<tsql::ColumnDef>& definitions,
                   const std::vector<tsql::TableConstraint>& constraints);
  void run(const tsql::DropTableStmt& stmt);
  void run(const tsql::CreateSchemaStmt& stmt);
  void run(const tsql::XmlSchemaCollectionStmt& stmt);
  void run(const tsql::CreateDatabaseStmt& stmt);
  void run(const tsql::DropDatabaseStmt& stmt);
  void run(const tsql::UseStmt& stmt);
  // Constraints, indexes and column changes (execute_table.cpp).
  void run(const tsql::AlterTableStmt& stmt);
  void run(const tsql::CreateIndexStmt& stmt);
  void run(const tsql::DropIndexStmt& stmt);
  void addConstraint(const TableMeta& table, const tsql::TableConstraint& c, bool& foreignKeyNoted);
  void addDefault(const TableMeta& table, const ColumnMeta& column, const std::string& name, const std::string& text);
  void addColumn(TableMeta& table, const tsql::ColumnDef& def);
  void dropColumn(const TableMeta& table, const std::string& name);
  void alterColumn(const TableMeta& table, const tsql::ColumnDef& def);
  void dropConstraint(const TableMeta& table, const std::string& name, bool ifExists);
  ColumnMeta columnOf(const tsql::ColumnDef& def, const std::string& table);
  void checkNoDependents(const TableMeta& table, const ColumnMeta& column, const char* verb);
  // Modules, EXEC of a procedure and database options (execute_module.cpp).
  void run(const tsql::CreateModuleStmt& stmt);
  void run(const tsql::DropModuleStmt& stmt);
  void run(const tsql::AlterDatabaseStmt& stmt);
  std::vector<ColumnMeta> viewColumns(const tsql::CreateModuleStmt& stmt, const std::string& viewName);
  void executeSql(const tsql::ExecProcStmt& stmt);
  void runProcedure(const ObjectMeta& procedure, const tsql::ExecProcStmt& call);
  struct ProcedureArguments {
    std::vector<std::optional<std::pair<tsql::DataType, Cell>>> given;  // by parameter: its type and value
    std::vector<size_t> argumentOf;  // by parameter: the argument's index, or the count of arguments
  };
  ProcedureArguments procedureArguments(const std::string& name, const std::vector<tsql::ModuleParameter>& parameters,
                                        const tsql::ExecProcStmt& call);
  void run(const tsql::ExecProcStmt& stmt);
  void run(const tsql::InsertBulkStmt& stmt);
  int64_t loadRows(const PendingBulk& bulk, const std::vector<BulkColumn>& columns,
                   std::vector<std::vector<Value>>& rows);
  tsql::Batch insertFor(const std::string& table, const std::vector<BulkColumn>& columns, const std::string& omitted);
  // Text pointers: WRITETEXT, UPDATETEXT, READTEXT (execute_text.cpp).
  void run(const tsql::WriteTextStmt& stmt);
  void run(const tsql::UpdateTextStmt& stmt);
  void run(const tsql::ReadTextStmt& stmt);
  struct TextTarget {
    TableMeta table;
    const ColumnMeta* column = nullptr;  // in `table`
    int64_t rowid = 0;
  };
  TextTarget textTarget(const tsql::QualifiedName& column, const tsql::Expr& pointer, const char* function);
  Cell storedText(const TextTarget& target);
  void writeStoredText(const TextTarget& target, const std::string& valueSql, const std::vector<Cell>& bindings);
  // The catalog procedures (execute_catalog.cpp).
  bool runSystemProcedure(const std::string& bare, const tsql::ExecProcStmt& call);
  std::string procedureParameters(const ObjectMeta& procedure);
  // Control flow: IF, blocks, EXEC of a string, PRINT (execute_control.cpp).
  void run(const tsql::IfStmt& stmt);
  void run(const tsql::BlockStmt& stmt);
  void run(const tsql::ExecStringStmt& stmt);
  void run(const tsql::PrintStmt& stmt);
  void run(const tsql::WaitForStmt& stmt);
  void run(const tsql::EmptyStmt& stmt);
  // WHILE, BREAK, CONTINUE, RETURN, TRY, RAISERROR, THROW (execute_flow.cpp).
  void run(const tsql::WhileStmt& stmt);
  void run(const tsql::BreakStmt& stmt);
  void run(const tsql::ContinueStmt& stmt);
  void run(const tsql::ReturnStmt& stmt);
  void run(const tsql::LabelStmt& stmt);
  void run(const tsql::GotoStmt& stmt);
  // GOTO: runs on from its label in `statements`, or in a block, IF, WHILE or TRY block inside
  // them; false when the label stands elsewhere.
  bool resumeAt(const std::vector<tsql::StmtPtr>& statements, const std::string& label);
  bool enter(const tsql::Stmt& stmt, const std::string& label);
  void run(const tsql::TryCatchStmt& stmt);
  void runTry(const tsql::TryCatchStmt& stmt, const std::string* label);
  void run(const tsql::RaiserrorStmt& stmt);
  void run(const tsql::ThrowStmt& stmt);
  std::string raiserrorText(const std::vector<tsql::ExprPtr>& args);
  // Procedures' OUTPUT parameters and return status (execute_module.cpp).
  void writeBack(const tsql::ExecProcStmt& call, const std::vector<size_t>& argumentOf, Executor& inner,
                 const std::vector<tsql::ModuleParameter>& parameters);
  // The end of an RPC's procedure: its status and OUTPUT values into `called_`.
  void endCall(const tsql::ExecProcStmt& call, const std::vector<size_t>& argumentOf, Executor& inner,
               const std::vector<tsql::ModuleParameter>& parameters, int32_t returnStatus);
  // A procedure's status when an error ended a statement of it and no RETURN gave one.
  static constexpr int kFailedStatus = -6;
  // Variables (execute_variable.cpp).
  void run(const tsql::DeclareStmt& stmt);
  void run(const tsql::SetVariableStmt& stmt);
  // The variable of that name, or 137 when the batch declared none.
  Variable& variable(const std::string& name);
  // Table variables (execute_table_variable.cpp): each a table in tempdb under a name of its
  // own, gone when the batch or procedure that declared it ends, however it ends.
  void declareTable(const tsql::VariableDecl& decl);
  void dropTableVariables();
  // Before a rollback: the rows of the session's table variables; what it returns makes them
  // again as they were after it.
  static std::function<void()> keepTableVariables(SessionState& session);
  // Service Broker: queues, services, RECEIVE and query notifications (execute_broker.cpp).
  void run(const tsql::CreateQueueStmt& stmt);
  void run(const tsql::CreateServiceStmt& stmt);
  void run(const tsql::DropBrokerObjectStmt& stmt);
  void run(const tsql::ReceiveStmt& stmt);
  std::optional<ObjectMeta> findQueue(const tsql::QualifiedName& name);
  std::optional<BrokerTarget> notificationTarget();
  // Under a notification header: `query`, which read `tables`, subscribes to their changes (a
  // query that cannot be notified gets the subscribe message at once); another statement
  // that changes data is refused with the "invalid" message.
  void subscribe(const std::vector<TableKey>& tables, const tsql::Select& query);
  void refuseNotification();
  // A statement changed `table` (`verb` INSERT, UPDATE, DELETE, TRUNCATE): noted for the
  // commit while subscriptions wait.
  void noteChange(const TableMeta& table, const char* verb);
  // Cursors (execute_cursor.cpp): the one a statement names, local ones first; 16916 when
  // none has the name.
  void run(const tsql::DeclareCursorStmt& stmt);
  void run(const tsql::CursorStmt& stmt);
  void run(const tsql::FetchStmt& stmt);
  SqlCursor* findCursor(const std::string& name, bool global);
  void declareCursorVariable(const std::string& name);
  SqlCursor& cursor(const std::string& name, bool global);
  void openCursor(SqlCursor& cursor);
  void closeCursor(SqlCursor& cursor);
  // The end of the batch or procedure: its LOCAL cursors go.
  void dropLocalCursors();
  // WHERE CURRENT OF: the row the named T-SQL cursor, else the server cursor, stands on, or
  // nullopt with the message number why there is none.
  std::optional<CursorPosition> cursorPosition(const tsql::CurrentOf& currentOf, int& error);
  void cursorRowChanged(const tsql::CurrentOf& currentOf, bool deleted);
  int cursorStatus(bool global, const std::string& name) const;
  // Session options (execute_set_option.cpp).
  void run(const tsql::SetOptionStmt& stmt);
  void setIdentityInsert(const tsql::QualifiedName& name, bool on);
  // Transactions (execute_transaction.cpp).
  void run(const tsql::BeginTranStmt& stmt);
  void run(const tsql::CommitTranStmt& stmt);
  void run(const tsql::RollbackTranStmt& stmt);
  void run(const tsql::SaveTranStmt& stmt);
  static bool beginsImplicitTransaction(const tsql::Stmt& stmt);
  std::string transactionName(const std::string& written);
  void startTransaction(const std::string& name);
  void beginTransaction(const std::string& name);
  void commitTransaction();
  void rollbackTransaction(const std::string& name);
  void saveTransaction(const std::string& name);

  ServerState& server_;
  SessionState& session_;
  BatchSink& sink_;
  bool inProc_;
  int depth_;
  int line_ = 1;
  bool formatOnly_ = false;  // describeText
  bool formatOnly() const { return formatOnly_ || session_.options.fmtOnly; }
  std::map<std::string, Variable> variables_;
  // What the statement that ran last asks of the statements around it.
  enum class Flow { Next, Break, Continue, Return, Goto };
  Flow flow_ = Flow::Next;
  std::string gotoLabel_;    // with Flow::Goto: the label to go to
  int returnStatus_ = 0;     // RETURN's value
  bool hadError_ = false;    // a statement of this level failed
  int catching_ = 0;         // TRY blocks around the running statement, callers' ones counted as 1
  std::optional<CaughtError> caught_;  // inside a CATCH block
  std::string procedureName_;          // the procedure whose body this is; "" elsewhere
  ProcedureResult* called_ = nullptr;  // the RPC's procedure ends here instead of with DONEPROC
  CursorSource* cursorSource_ = nullptr;  // the server cursor the SELECT run next opens
  std::map<std::string, SqlCursor> localCursors_;  // LOCAL cursors, by lower-cased name
};

}  // namespace engine
