// Turning a SQLite value of a result column into the Value the wire layer encodes, by the
// column's SQL Server type (value.h gives the representations).
#pragma once

#include "engine/values/conversion.h"
#include "engine/values/value.h"

namespace engine {

Value toValue(const Cell& cell, const tsql::DataType& type);

// The reverse, for RPC parameters: a wire Value of `type` as the engine keeps it.
Cell toCell(const Value& value, const tsql::DataType& type);

}  // namespace engine
