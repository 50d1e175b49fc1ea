// sp_prepare, sp_prepexec, sp_execute and sp_unprepare read from their RPCs; see
// prepared_call.h. Handles live in the connection; cursors are not offered.

#include "prepared_statements.h"

#include <cctype>

#include "rpc_call.h"

namespace devserver {

namespace {

using Kind = PreparedCall::Kind;

std::optional<Kind> kindOf(const tds::RpcRequest& rpc) {
  if (rpc.procName.empty()) {
    switch (rpc.procId) {
      case tds::kProcIdPrepare: return Kind::Prepare;
      case tds::kProcIdPrepExec: return Kind::PrepExec;
      case tds::kProcIdExecute: return Kind::Execute;
      case tds::kProcIdUnprepare: return Kind::Unprepare;
      default: return std::nullopt;
    }
  }
  std::string name = bareProcedureName(rpc.procName);
  if (name == "sp_prepare") return Kind::Prepare;
  if (name == "sp_prepexec") return Kind::PrepExec;
  if (name == "sp_execute") return Kind::Execute;
  if (name == "sp_unprepare") return Kind::Unprepare;
  return std::nullopt;
}

engine::Message notSupplied(const std::string& procedure, const char* parameter) {
  return engine::message(201, {procedure, parameter}, 1);
}

engine::Message wrongType(const char* parameter, const char* type) {
  return engine::message(214, {parameter, type}, 1);
}

bool isText(const tds::RpcParameter& p) { return p.value.kind == engine::Value::Kind::Text; }

// sp_prepare declares the parameters for describing; OUTPUT marks say nothing about types.
std::string declarationForDescribe(const std::string& declaration) {
  std::string out;
  std::size_t i = 0;
  while (i < declaration.size()) {
    std::size_t j = i;
    while (j < declaration.size() && std::isalpha(static_cast<unsigned char>(declaration[j]))) ++j;
    std::string word = declaration.substr(i, j - i);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool standalone = j > i && (i == 0 || !std::isalnum(static_cast<unsigned char>(declaration[i - 1])));
    if (standalone && (word == "OUTPUT" || word == "OUT")) {
      i = j;
      continue;
    }
    if (j == i) ++j;
    out.append(declaration, i, j - i);
    i = j;
  }
  return out;
}

void sendHandle(ResponseSink& sink, const tds::ReturnValueToken& token, std::optional<int32_t> handle) {
  engine::Value v;
  if (handle) {
    v.kind = engine::Value::Kind::Integer;
    v.i = *handle;
  }
  sink.outputParameter(token, v);
}

void fail(ResponseSink& sink, const engine::Message& m) {
  sink.message(m);
  engine::Done d;
  d.error = true;
  d.inProc = true;
  sink.done(d);
}

// The statement's parameters: named as sent, or by the declaration's names in order.
std::variant<std::vector<engine::Parameter>, engine::Message> bind(const PreparedCall& call,
                                                                  const PreparedStatement& prepared) {
  std::vector<engine::Parameter> out;
  for (std::size_t i = 0; i < call.values.size(); ++i) {
    const tds::RpcParameter& v = call.values[i];
    engine::Parameter p;
    p.name = v.name;
    if (p.name.empty()) {
      if (i >= prepared.names.size()) return engine::message(8144, {call.procedure}, 1);
      p.name = prepared.names[i];
    }
    p.type = tds::sqlTypeOf(v.type);
    p.value = v.value;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

std::optional<int32_t> PreparedStatements::add(PreparedStatement statement) {
  if (statements_.size() >= kMaxHandles) return std::nullopt;
  while (statements_.count(next_)) next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  int32_t handle = next_;
  next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  statements_.emplace(handle, std::move(statement));
  return handle;
}

const PreparedStatement* PreparedStatements::find(int32_t handle) const {
  auto it = statements_.find(handle);
  return it == statements_.end() ? nullptr : &it->second;
}

bool PreparedStatements::remove(int32_t handle) { return statements_.erase(handle) > 0; }

bool isPreparedCall(const tds::RpcRequest& rpc) { return kindOf(rpc).has_value(); }

std::variant<PreparedCall, engine::Message> toPreparedCall(tds::RpcRequest&& rpc) {
  PreparedCall call;
  call.kind = *kindOf(rpc);
  call.procedure = procedureName(rpc);
  auto& params = rpc.parameters;
  if (params.empty()) return notSupplied(call.procedure, "@handle");
  const tds::RpcParameter& handle = params[0];
  std::size_t valuesFrom = 1;
  if (call.kind == Kind::Prepare || call.kind == Kind::PrepExec) {
    call.handleOutput.ordinal = 0;
    call.handleOutput.name = handle.name;
    call.handleOutput.type = engine::ColumnInfo{"", tsql::DataType{tsql::TypeId::Int}, true};
    if (params.size() < 2) return notSupplied(call.procedure, "@params");
    if (params.size() < 3) return notSupplied(call.procedure, "@stmt");
    if (isText(params[1])) call.prepared.declaration = params[1].value.s;
    else if (!params[1].value.isNull()) return wrongType("@params", "ntext/nchar/nvarchar");
    if (!isText(params[2])) return wrongType("@stmt", "ntext/nchar/nvarchar");
    call.prepared.statement = std::move(params[2].value.s);
    call.prepared.names = declaredNames(call.prepared.declaration);
    // sp_prepare's fourth parameter (@options) only asks for the metadata, which comes anyway.
    valuesFrom = call.kind == Kind::Prepare ? params.size() : 3;
  } else {
    if (handle.value.kind != engine::Value::Kind::Integer) return wrongType("@handle", "int");
    call.handle = static_cast<int32_t>(handle.value.i);
    if (call.kind == Kind::Unprepare) valuesFrom = params.size();
  }
  for (std::size_t i = valuesFrom; i < params.size(); ++i) call.values.push_back(std::move(params[i]));
  return call;
}

void runPreparedCall(PreparedCall&& call, PreparedStatements& statements, engine::Session& session,
                     ResponseSink& sink) {
  switch (call.kind) {
    case Kind::Prepare:
    case Kind::PrepExec: {
      std::optional<int32_t> handle = statements.add(call.prepared);
      if (!handle) {
        fail(sink, engine::message(50000, {"Too many prepared statements on this connection ("
                                           + std::to_string(PreparedStatements::kMaxHandles) +
                                           "); unprepare some first."}, 1));
        sendHandle(sink, call.handleOutput, std::nullopt);
        return;
      }
      const PreparedStatement& prepared = *statements.find(*handle);
      if (call.kind == Kind::Prepare) {
        // The declaration becomes a DECLARE on the statement's first line, so the columns that
        // depend on a parameter's type come out as they will when it runs.
        std::string text = prepared.statement;
        if (!prepared.names.empty())
          text = "DECLARE " + declarationForDescribe(prepared.declaration) + "; " + text;
        session.describeWithParameters(text, {}, sink);
      } else {
        auto bound = bind(call, prepared);
        if (auto* error = std::get_if<engine::Message>(&bound)) fail(sink, *error);
        else session.executeWithParameters(prepared.statement, std::get<0>(bound), sink);
      }
      sendHandle(sink, call.handleOutput, handle);
      return;
    }
    case Kind::Execute: {
      const PreparedStatement* prepared = statements.find(call.handle);
      if (!prepared) {
        fail(sink, engine::message(8179, {std::to_string(call.handle)}, 1));
        return;
      }
      auto bound = bind(call, *prepared);
      if (auto* error = std::get_if<engine::Message>(&bound)) {
        fail(sink, *error);
        return;
      }
      session.executeWithParameters(prepared->statement, std::get<0>(bound), sink);
      return;
    }
    case Kind::Unprepare:
      if (!statements.remove(call.handle)) fail(sink, engine::message(8179, {std::to_string(call.handle)}, 1));
      return;
  }
}

}  // namespace devserver
