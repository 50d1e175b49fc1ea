// The run step of an RPC to a procedure by name: the engine runs it as EXEC would; its RETURN
// status and OUTPUT values go back as RETURNSTATUS and RETURNVALUE tokens before DONEPROC,
// each value in the type the request gave it.

#include "server/rpc/rpc_call.h"

namespace devserver::rpc {

void runProcedure(CallProcedure&& call, RunContext& context) {
  std::vector<engine::ProcedureArgument> args;
  args.reserve(call.values.size());
  for (tds::RpcParameter& v : call.values) {
    engine::ProcedureArgument a;
    a.parameter.name = v.name;
    a.parameter.type = tds::sqlTypeOf(v.type);
    a.parameter.value = std::move(v.value);
    a.output = (v.status & tds::kRpcParamByRef) != 0;
    args.push_back(std::move(a));
  }
  engine::ProcedureResult result = context.session.callProcedure(call.procedure, args, context.sink);
  if (!result.ran) return context.sink.noProcedureStatus();
  context.sink.procedureStatus(result.returnStatus, result.aborted);
  for (engine::ProcedureOutput& out : result.outputs) {
    tds::ReturnValueToken token;
    token.ordinal = static_cast<uint16_t>(out.argument);
    // The name as the request gave it; an argument by position is named by the procedure.
    token.name = args[out.argument].parameter.name.empty() ? out.name : args[out.argument].parameter.name;
    token.type = out.type;
    token.type.name.clear();
    context.sink.outputParameter(token, out.value);
  }
}

}  // namespace devserver::rpc
