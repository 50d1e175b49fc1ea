// The T-SQL spelling of a data type's name, as SQL Server writes it in messages and catalogs.
#pragma once

#include <string_view>

#include "sql/ast.h"

namespace tsql {

std::string_view typeName(TypeId id);

}  // namespace tsql
