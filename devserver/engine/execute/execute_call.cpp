// An RPC to a procedure by name: the request's typed values become variables of a level of
// their own, and an EXEC over them runs the procedure as T-SQL's EXEC would, found through the
// catalog (a #procedure among the session's own temp objects). The procedure's end goes back
// to the wire layer, which sends RETURNSTATUS, the RETURNVALUEs and DONEPROC.

#include <algorithm>

#include "engine/execute/executor.h"

#include "engine/values/types.h"
#include "engine/values/value_reader.h"

namespace engine {
namespace {

// "[dbo].[p]", "master..sp_x", "#p" -> its parts, brackets and quotes taken off.
tsql::QualifiedName splitName(const std::string& name) {
  tsql::QualifiedName out;
  std::string part;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '[' || c == '"') {
      const char close = c == '[' ? ']' : '"';
      for (++i; i < name.size(); ++i) {
        if (name[i] != close) part += name[i];
        else if (i + 1 < name.size() && name[i + 1] == close) part += name[++i];
        else break;
      }
    } else if (c == '.') {
      out.parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  out.parts.push_back(std::move(part));
  return out;
}

// A name no T-SQL text can write, so no statement of the procedure can reach the variable.
std::string argumentVariable(size_t index) { return "@ rpc argument " + std::to_string(index); }

}  // namespace

Value Executor::variableValue(const std::string& name, tsql::DataType* type) {
  const Variable& v = variable(name);
  *type = v.type;
  return toValue(v.value, v.type);
}

ProcedureResult Executor::callProcedure(const std::string& name, const std::vector<ProcedureArgument>& args) {
  tsql::ExecProcStmt call;
  call.procedure = splitName(name);
  for (size_t i = 0; i < args.size(); ++i) {
    const Parameter& p = args[i].parameter;
    const tsql::DataType type = types::declared(p.type);
    declare(argumentVariable(i), type, toCell(p.value, type));
    tsql::ProcArgument arg;
    arg.name = p.name;
    arg.value = std::make_unique<tsql::Expr>(tsql::VariableExpr{argumentVariable(i)}, 1);
    arg.output = args[i].output;
    call.args.push_back(std::move(arg));
  }
  ProcedureResult result;
  called_ = &result;
  tsql::Stmt stmt;
  stmt.node = std::move(call);
  try {
    runOne(stmt);
  } catch (const SqlError&) {
    // Reported already; the request ends here.
  }
  called_ = nullptr;
  return result;
}

void Executor::endCall(const tsql::ExecProcStmt& call, const std::vector<size_t>& argumentOf, Executor& inner,
                       const std::vector<tsql::ModuleParameter>& parameters, int32_t returnStatus) {
  called_->returnStatus = returnStatus;
  // Each value goes back in the type the request sent it with, as SQL Server sends it.
  writeBack(call, argumentOf, inner, parameters);
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!parameters[i].output || argumentOf[i] >= call.args.size() || !call.args[argumentOf[i]].output) continue;
    const Variable& v = variable(argumentVariable(argumentOf[i]));
    ProcedureOutput out;
    out.argument = argumentOf[i];
    out.name = parameters[i].name;
    out.type = ColumnInfo{parameters[i].name, v.type, true};
    out.value = toValue(v.value, v.type);
    called_->outputs.push_back(std::move(out));
  }
  std::sort(called_->outputs.begin(), called_->outputs.end(),
            [](const ProcedureOutput& a, const ProcedureOutput& b) { return a.argument < b.argument; });
}

}  // namespace engine
