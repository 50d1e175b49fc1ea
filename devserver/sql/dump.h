// A compact S-expression rendering of the syntax tree, for tests and for logging a batch.
//
// The text is stable and meant to be compared: `(select (items a (as b x)) (from t))`.
// Names print dotted, empty parts kept (`db..t`); a part with anything but letters, digits
// and _ @ # $ prints bracketed. Strings print quoted with '' doubled. It is not T-SQL.
#pragma once

#include <string>

#include "sql/ast.h"

namespace tsql {

std::string dump(const Batch& batch);   // statements separated by one blank
std::string dump(const Stmt& stmt);
std::string dump(const Select& select);
std::string dump(const Expr& expr);
std::string dump(const DataType& type);  // varchar(10), decimal(10,2), nvarchar(max), int
std::string dump(const QualifiedName& name);

}  // namespace tsql
