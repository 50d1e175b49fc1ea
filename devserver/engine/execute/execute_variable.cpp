// DECLARE and SET @variable: the batch's variables, keyed by their lower-cased names, each
// holding a value of its declared type. An assignment (SET, or DECLARE with a value) counts
// one row, in @@ROWCOUNT and its DONE, as SQL Server counts it; a DECLARE without one sends
// no DONE at all.

#include "engine/execute/executor.h"

#include <cctype>

#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::DataType;

std::string lowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void Executor::declare(const std::string& name, const DataType& type, Cell value, const std::string& table) {
  variables_[lowerName(name)] = Variable{type, std::move(value), table};
}

Variable& Executor::variable(const std::string& name) {
  auto it = variables_.find(lowerName(name));
  if (it == variables_.end() || !it->second.table.empty()) fail(137, {name});
  return it->second;
}

void Executor::run(const tsql::DeclareStmt& stmt) {
  bool assigned = false;
  for (const tsql::VariableDecl& d : stmt.variables) {
    std::string key = lowerName(d.name);
    if (d.cursor) {
      declareCursorVariable(d.name);
      continue;
    }
    if (variables_.count(key) || findCursor(d.name, false)) fail(134, {d.name});
    if (d.table) {
      declareTable(d);
      continue;
    }
    DataType type = types::declared(d.type);
    Cell value;
    if (d.init) {
      DataType from;
      Cell v = scalar(*d.init, &from);
      checkXmlConversion(from, type, ConvertMode::Assign);
      value = convertToVariable(v, from, type);
      assigned = true;
    }
    variables_[key] = Variable{type, value, {}};
  }
  if (assigned) assignedOne();
}

void Executor::assignedOne() {
  session_.rowCount = 1;
  done(true, 1);
}

void Executor::run(const tsql::SetVariableStmt& stmt) {
  Variable& target = variable(stmt.variable);
  DataType from;
  Cell v = scalar(*stmt.value, &from);
  checkXmlConversion(from, target.type, ConvertMode::Assign);
  target.value = convertToVariable(v, from, target.type);
  assignedOne();
}

}  // namespace engine
