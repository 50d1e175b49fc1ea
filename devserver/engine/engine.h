// The stand-in server's engine: databases, catalogs and sessions over one SQLite connection.
//
// The wire layer (tds/, server/) owns sockets and bytes; it hands a session the text of a batch
// (or an RPC's statement and parameters) and a sink, and the engine reports what a SQL Server
// would send back, token by token, through the sink. The engine never sees a password or a
// socket. Batches of all sessions run one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"
#include "sql/ast.h"
#include "engine/value.h"

namespace engine {

// What one statement's completion reports (the DONE token).
struct Done {
  bool hasCount = false;     // DONE_COUNT: rowCount is valid (off under SET NOCOUNT ON)
  uint64_t rowCount = 0;
  bool error = false;        // DONE_ERROR
  bool inProc = false;       // inside EXEC(...) or an RPC: DONEINPROC on the wire
};

// Receives the response of a batch in order. The wire layer encodes as it goes; the engine
// never buffers a whole result set for the sink's sake.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  virtual void columns(const std::vector<ColumnInfo>& columns) = 0;  // starts a result set
  virtual void row(const Row& row) = 0;
  virtual void done(const Done& done) = 0;        // one per statement
  virtual void message(const Message& message) = 0;   // INFO (severity <= 10) or ERROR
  virtual void databaseChanged(const std::string& newDb, const std::string& oldDb) = 0;
  // Polled between rows and statements; true when the client sent an attention. The engine
  // then stops the batch without a further done(): acknowledging it is the wire layer's.
  virtual bool cancelled() { return false; }
};

// A typed parameter of an RPC (sp_executesql): name as declared ("@P1"), its type and value.
struct Parameter {
  std::string name;
  tsql::DataType type;
  Value value;
};

class Session;

class Instance {
 public:
  // `dataPath` empty: everything in memory. Otherwise a SQLite file that keeps every database
  // but tempdb, which starts empty at every open. Throws std::runtime_error when the file
  // cannot be opened.
  static std::unique_ptr<Instance> open(const std::string& dataPath);
  virtual ~Instance() = default;

  // A new session with its own @@SPID, current database master.
  virtual std::unique_ptr<Session> connect() = 0;

  // Runs a script as SA: batches separated by lines that hold only GO (any case, blanks
  // around it allowed). Messages and errors go to `sink`; returns false if any batch failed.
  virtual bool runScript(std::string_view text, BatchSink& sink) = 0;
};

class Session {
 public:
  virtual ~Session() = default;

  virtual int spid() const = 0;
  virtual std::string currentDatabase() const = 0;

  // Makes `database` current (case-insensitive; "" = master). Returns false with message 4060
  // in `error` when it does not exist. Used by the login.
  virtual bool useDatabase(const std::string& database, Message& error) = 0;

  // Runs a batch (UTF-8 text). Every statement ends with sink.done(); an error ends the
  // batch: the sink gets message() then done() with error set.
  virtual void executeBatch(std::string_view text, BatchSink& sink) = 0;

  // sp_executesql: runs `text` with the typed parameters bound by name.
  virtual void executeWithParameters(std::string_view text, const std::vector<Parameter>& params,
                                     BatchSink& sink) = 0;

  // sp_prepare: what `text` would return, without running it (SET FMTONLY ON): each SELECT
  // reports its columns and an empty done(); nothing else runs or changes.
  virtual void describeWithParameters(std::string_view text, const std::vector<Parameter>& params,
                                      BatchSink& sink) = 0;

  // Counts statements of this session that changed stored data (INSERT/UPDATE/DELETE with
  // rows affected, CREATE, DROP). The wire layer uses it to refuse a ROLLBACK that would
  // claim to undo work the engine has already committed.
  virtual uint64_t writeCount() const = 0;
};

// Splits a script into batches at lines holding only GO, as sqlcmd does.
std::vector<std::string> splitBatches(std::string_view script);

}  // namespace engine
