// What an RPC request asks the engine to run: sp_executesql, by ProcID 10 or by name.
//
// sp_executesql's first parameter is the statement, the second the declaration of the
// parameters ("@P1 int, @P2 nvarchar(10)"), the rest their values. Values sent without a
// name get the declared names in order.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "tds/rpc.h"

namespace devserver {

struct ExecuteSqlCall {
  std::string statement;
  std::vector<engine::Parameter> parameters;
};

// The procedure's name for messages: "sp_executesql" for ProcID 10, else as sent.
std::string procedureName(const tds::RpcRequest& rpc);
bool isExecuteSql(const tds::RpcRequest& rpc);
// A procedure name as sent, lower case, without database, owner or brackets:
// "sys.sp_executesql", "master..[SP_EXECUTESQL]" -> "sp_executesql".
std::string bareProcedureName(const std::string& procName);
// The error text when the parameters are not what sp_executesql takes.
std::variant<ExecuteSqlCall, std::string> toExecuteSql(tds::RpcRequest&& rpc);
// The parameter names of a declaration, in order ("@P1 int, @P2 decimal(10, 2)" -> @P1, @P2).
std::vector<std::string> declaredNames(const std::string& declaration);

}  // namespace devserver
