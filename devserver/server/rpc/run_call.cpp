// Runs a typed RPC call on the connection's session; see rpc_call.h. One run step per
// procedure; std::visit checks that every call kind has one.

#include "server/rpc/rpc_call.h"

#include "server/rpc/parameters.h"

namespace devserver::rpc {

void fail(ResponseSink& sink, const engine::Message& m) {
  sink.message(m);
  engine::Done d;
  d.error = true;
  d.inProc = true;
  sink.done(d);
}

namespace {

engine::Message noSuchHandle(int32_t handle) { return engine::message(8179, {std::to_string(handle)}, 1); }

void sendHandle(ResponseSink& sink, const tds::ReturnValueToken& token, std::optional<int32_t> handle) {
  engine::Value v;
  if (handle) {
    v.kind = engine::Value::Kind::Integer;
    v.i = *handle;
  }
  sink.outputParameter(token, v);
}

// The OUTPUT parameters' values after the statement, each in the type the request sent it
// with; `first` is the position in the request of the first value (after @stmt and @params).
void sendOutputs(ResponseSink& sink, const std::vector<engine::Parameter>& params,
                 const std::vector<engine::ProcedureOutput>& outputs, std::size_t first) {
  for (const engine::ProcedureOutput& out : outputs) {
    tds::ReturnValueToken token;
    token.ordinal = static_cast<uint16_t>(first + out.argument);
    token.name = params[out.argument].name;
    token.type = engine::ColumnInfo{"", params[out.argument].type, true};
    sink.outputParameter(token, out.value);
  }
}

struct Runner {
  RunContext& c;

  void operator()(ExecuteSql&& call) {
    sendOutputs(c.sink, call.parameters, c.session.executeWithParameters(call.statement, call.parameters, c.sink), 2);
  }

  void operator()(Prepare&& call) {
    auto handle = add(call.prepared, call.handleOutput);
    if (!handle) return;
    // The declaration becomes a DECLARE on the statement's first line, so the columns that
    // depend on a parameter's type come out as they will when it runs.
    const PreparedStatement& prepared = *c.prepared.find(*handle);
    std::string text = prepared.statement;
    if (!prepared.parameters.empty()) text = "DECLARE " + declarationForDescribe(prepared.declaration) + "; " + text;
    c.session.describeWithParameters(text, {}, c.sink);
    sendHandle(c.sink, call.handleOutput, handle);
  }

  void operator()(PrepExec&& call) {
    auto handle = add(call.prepared, call.handleOutput);
    if (!handle) return;
    run(call.procedure, *c.prepared.find(*handle), std::move(call.values), 3);
    sendHandle(c.sink, call.handleOutput, handle);
  }

  void operator()(Execute&& call) {
    const PreparedStatement* prepared = c.prepared.find(call.handle);
    if (!prepared) return fail(c.sink, noSuchHandle(call.handle));
    run(call.procedure, *prepared, std::move(call.values), 1);
  }

  void operator()(CatalogCall&& call) { c.session.executeWithParameters(call.text, call.parameters, c.sink); }

  void operator()(Unprepare&& call) {
    if (!c.prepared.remove(call.handle)) fail(c.sink, noSuchHandle(call.handle));
  }

  void operator()(CallProcedure&& call) { runProcedure(std::move(call), c); }

  void operator()(CursorCall&& call) { runCursor(std::move(call), c); }

  void operator()(ResetConnection&&) {
    resetConnection(c.session, c.prepared, c.cursors, false);
    c.sink.connectionReset();
  }

  // A new handle, or the refusal (with a NULL handle) when the connection has too many or
  // they would take more memory than a session may hold.
  std::optional<int32_t> add(const PreparedStatement& prepared, const tds::ReturnValueToken& handleOutput) {
    auto added = c.prepared.add(prepared);
    if (auto* handle = std::get_if<int32_t>(&added)) return *handle;
    if (std::get<PreparedStatements::Refusal>(added) == PreparedStatements::Refusal::TooLarge) {
      fail(c.sink, engine::message(701, {"default"}, 1));
    } else {
      fail(c.sink, engine::message(50000, {"Too many prepared statements on this connection (" +
                                           std::to_string(PreparedStatements::kMaxHandles) +
                                           "); unprepare some first."}, 1));
    }
    sendHandle(c.sink, handleOutput, std::nullopt);
    return std::nullopt;
  }

  // `first`: the position in the request of the first value (sp_execute's follow @handle,
  // sp_prepexec's @handle, @params and @stmt).
  void run(const std::string& procedure, const PreparedStatement& prepared, std::vector<tds::RpcParameter>&& values,
           std::size_t first) {
    auto bound = bindValues(std::move(values), prepared.parameters);
    if (!bound) return fail(c.sink, engine::message(8144, {procedure}, 1));
    sendOutputs(c.sink, *bound, c.session.executeWithParameters(prepared.statement, *bound, c.sink), first);
  }
};

}  // namespace

void runCall(RpcCall&& call, RunContext& context) { std::visit(Runner{context}, std::move(call)); }

void resetConnection(engine::Session& session, PreparedStatements& prepared, Cursors& cursors, bool keepTransaction) {
  session.resetConnection(keepTransaction);
  prepared.clear();
  cursors.clear();
}

}  // namespace devserver::rpc
