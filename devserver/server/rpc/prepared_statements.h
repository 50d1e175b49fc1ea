// Prepared statements as SQL Server's RPCs offer them: sp_prepare, sp_prepexec, sp_execute and
// sp_unprepare, by ProcID (11, 13, 12, 15) or by name. ODBC's SQLPrepare/SQLExecute arrive
// this way through FreeTDS, and unixODBC's isql prepares every statement it runs.
//
// A handle is an int, per connection, from 1 up; it stands for the statement text and the
// names of its declared parameters. The values sent with sp_execute carry their own types,
// as sp_executesql's do. Cursors (sp_cursorprepare and friends) are not offered.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "response_sink.h"
#include "tds/rpc.h"

namespace devserver {

struct PreparedStatement {
  std::string statement;
  std::string declaration;             // "@P1 int, @P2 nvarchar(10)" or ""
  std::vector<std::string> names;      // the declaration's parameter names, in order
};

// The prepared statements of one connection.
class PreparedStatements {
 public:
  // A client that prepares without ever unpreparing is stopped here.
  static constexpr std::size_t kMaxHandles = 10000;

  // The new handle, or nullopt when kMaxHandles are in use.
  std::optional<int32_t> add(PreparedStatement statement);
  const PreparedStatement* find(int32_t handle) const;
  bool remove(int32_t handle);

 private:
  std::map<int32_t, PreparedStatement> statements_;
  int32_t next_ = 1;
};

struct PreparedCall {
  enum class Kind { Prepare, PrepExec, Execute, Unprepare };
  Kind kind = Kind::Execute;
  std::string procedure;          // for messages: "sp_prepexec", ...
  int32_t handle = 0;             // Execute, Unprepare
  PreparedStatement prepared;     // Prepare, PrepExec
  tds::ReturnValueToken handleOutput;  // where the new handle goes back (Prepare, PrepExec)
  std::vector<tds::RpcParameter> values;  // the statement's parameter values, as sent
};

// Whether the request is one of the four.
bool isPreparedCall(const tds::RpcRequest& rpc);
// The call, or the error SQL Server gives for parameters these procedures do not take.
std::variant<PreparedCall, engine::Message> toPreparedCall(tds::RpcRequest&& rpc);

// Runs the call on `session` and answers through `sink` (a procedure reply); `sink.finish()`
// is the caller's.
void runPreparedCall(PreparedCall&& call, PreparedStatements& statements, engine::Session& session,
                     ResponseSink& sink);

}  // namespace devserver
