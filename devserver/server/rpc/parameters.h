// The parameters of an RPC call as the engine takes them: the names and types a declaration
// gives them ("@P1 int, @P2 nvarchar(10)") and the values as sent, bound to those names. The
// engine converts each value to its declared type, as SQL Server truncates or refuses it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tds/rpc.h"

namespace devserver::rpc {

struct DeclaredParameter {
  std::string name;  // "@P1"
  std::string type;  // as written, without OUTPUT: "decimal(10, 2)"
  bool output = false;
};

// The parameters of a declaration, in order ("@P1 int, @P2 decimal(10, 2) OUTPUT" ->
// @P1 int, @P2 decimal(10, 2)).
std::vector<DeclaredParameter> declaredParameters(const std::string& declaration);

// The declaration without its OUTPUT marks, for a DECLARE that describes a statement:
// "@P1 int OUTPUT, @P2 int" -> "@P1 int , @P2 int".
std::string declarationForDescribe(const std::string& declaration);

// Values named as sent keep their names; unnamed ones get the declared names in order. Each
// takes the declared type of its name, and is an output when passed by reference for an
// OUTPUT parameter. nullopt when there are more values than declared
// parameters (SQL Server's 8144).
std::optional<std::vector<engine::Parameter>> bindValues(std::vector<tds::RpcParameter>&& values,
                                                         const std::vector<DeclaredParameter>& declared);

}  // namespace devserver::rpc
