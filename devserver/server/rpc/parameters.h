// The parameters of an RPC call as the engine takes them: the names a declaration gives them
// ("@P1 int, @P2 nvarchar(10)") and the values as sent, bound to those names.
//
// The declaration is only read for its names: the types come with the values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tds/rpc.h"

namespace devserver::rpc {

// The parameter names of a declaration, in order ("@P1 int, @P2 decimal(10, 2)" -> @P1, @P2).
std::vector<std::string> declaredNames(const std::string& declaration);

// The declaration without its OUTPUT marks, for a DECLARE that describes a statement:
// "@P1 int OUTPUT, @P2 int" -> "@P1 int , @P2 int".
std::string declarationForDescribe(const std::string& declaration);

// Values named as sent keep their names; unnamed ones get `names` in order. nullopt when an
// unnamed value has no declared name left (too many arguments).
std::optional<std::vector<engine::Parameter>> bindValues(std::vector<tds::RpcParameter>&& values,
                                                         const std::vector<std::string>& names);

}  // namespace devserver::rpc
