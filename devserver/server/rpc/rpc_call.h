// An RPC request as the server runs it: decoded once from the RPC message into one typed call
// per system procedure the stand-in serves, then run by one std::visit.
//
// The procedures are recognised by name (as sent: "sp_executesql", "sys.sp_executesql",
// "master..[SP_EXECUTESQL]") or by their well-known ProcID, both from one table
// (decode_call.cpp). Any other name is a call of that procedure (a catalog procedure, or one
// the engine looks up as EXEC does); a ProcID not served is refused with SQL Server's 2812.
// Each request of a message is one call. Serving another system procedure is one more
// alternative here, its row in that table, its decoder and its run step; the visit does not
// compile until the run step exists.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "server/rpc/cursors.h"
#include "server/rpc/prepared_statements.h"
#include "server/response_sink.h"
#include "tds/return_value.h"
#include "tds/rpc.h"

namespace devserver::rpc {

// sp_executesql @stmt, @params, values...: the values are bound by name already.
struct ExecuteSql {
  std::string statement;
  std::vector<engine::Parameter> parameters;
};

// sp_prepare @handle OUTPUT, @params, @stmt[, @options]: describes, runs nothing.
struct Prepare {
  PreparedStatement prepared;
  tds::ReturnValueToken handleOutput;  // where the new handle goes back
};

// sp_prepexec @handle OUTPUT, @params, @stmt, values...
struct PrepExec {
  std::string procedure;  // for messages, as sent
  PreparedStatement prepared;
  tds::ReturnValueToken handleOutput;
  std::vector<tds::RpcParameter> values;  // bound by the declaration's names when run
};

// sp_execute @handle, values...
struct Execute {
  std::string procedure;
  int32_t handle = 0;
  std::vector<tds::RpcParameter> values;
};

// sp_unprepare @handle
struct Unprepare {
  int32_t handle = 0;
};

// A catalog procedure (sp_tables, sp_columns, ...; catalog_call.cpp): the EXEC that runs it,
// with the values as its variables.
struct CatalogCall {
  std::string text;
  std::vector<engine::Parameter> parameters;
};

// Any other procedure named: a user procedure or a #procedure, found as EXEC finds it; the
// values by position or by name, OUTPUT ones marked by reference.
struct CallProcedure {
  std::string procedure;  // as sent
  std::vector<tds::RpcParameter> values;
};

// A server cursor procedure (cursors.h): its parameters are read by position when it runs.
enum class CursorProcedure { Positioned, Open, Prepare, Execute, PrepExec, Unprepare, Fetch, Option, Close };
// sp_reset_connection (by name only: it has no ProcID): what the RESETCONNECTION bit does.
struct ResetConnection {};
struct CursorCall {
  CursorProcedure procedure;
  std::vector<tds::RpcParameter> parameters;
};

using RpcCall = std::variant<ExecuteSql, Prepare, PrepExec, Execute, Unprepare, CatalogCall,
                             CallProcedure, CursorCall, ResetConnection>;

// The procedure's name for messages and the log: as sent, or the served procedure's name for
// its ProcID ("#N" for a ProcID not served).
std::string procedureName(const tds::RpcRequest& rpc);

// The call, or the error SQL Server gives for this request (not served, parameters the
// procedure does not take).
std::variant<RpcCall, engine::Message> decodeCall(tds::RpcRequest&& rpc);

std::variant<RpcCall, engine::Message> decodeCatalogCall(tds::RpcRequest&& rpc, const std::string& bare);

// What the log shows of a call: its statement text, "" when it has none.
const std::string& statementOf(const RpcCall& call);

// What running a call needs: the connection's session and prepared statements, and the
// reply it writes into (a procedure reply; its finish() is the caller's).
struct RunContext {
  engine::Session& session;
  PreparedStatements& prepared;
  ResponseSink& sink;
  Cursors& cursors;
};

void runCall(RpcCall&& call, RunContext& context);
// A connection reset (sp_reset_connection or the RESETCONNECTION bit): the session's own
// reset, and every prepared statement and server cursor of the connection goes.
void resetConnection(engine::Session& session, PreparedStatements& prepared, Cursors& cursors, bool keepTransaction);
// A call refused or failed: its message, then DONEINPROC with the error bit.
void fail(ResponseSink& sink, const engine::Message& m);

// The run steps kept in files of their own.
void runProcedure(CallProcedure&& call, RunContext& context);  // run_procedure.cpp
void runCursor(CursorCall&& call, RunContext& context);        // cursors.cpp

}  // namespace devserver::rpc
