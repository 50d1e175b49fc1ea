// Builds the typed call of an RPC request; see rpc_call.h. The table of served procedures
// recognises a request by name or by ProcID; each procedure's decoder reads its parameters
// and nothing else.

#include "server/rpc/rpc_call.h"

#include <cctype>

#include "server/rpc/parameters.h"

namespace devserver::rpc {

namespace {

using Decoded = std::variant<RpcCall, engine::Message>;

// sp_executesql's refusals are this server's own texts under the number SQL Server's table
// has no entry for.
constexpr int kServerMessage = 50000;

engine::Message serverMessage(const char* text) { return engine::message(kServerMessage, {text}, 0); }

engine::Message notSupplied(const std::string& procedure, const char* parameter) {
  return engine::message(201, {procedure, parameter}, 1);
}

engine::Message wrongType(const char* parameter, const char* type) {
  return engine::message(214, {parameter, type}, 1);
}

bool isText(const tds::RpcParameter& p) { return p.value.kind == engine::Value::Kind::Text; }

// The parameters from `first` on: the statement's values.
std::vector<tds::RpcParameter> valuesFrom(std::vector<tds::RpcParameter>& params, std::size_t first) {
  std::vector<tds::RpcParameter> out;
  for (std::size_t i = first; i < params.size(); ++i) out.push_back(std::move(params[i]));
  return out;
}

Decoded decodeExecuteSql(tds::RpcRequest&& rpc, const std::string&) {
  auto& params = rpc.parameters;
  if (params.empty() || !isText(params[0]))
    return serverMessage("Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'.");
  ExecuteSql call;
  call.statement = std::move(params[0].value.s);
  std::vector<DeclaredParameter> declared;
  if (params.size() > 1) {
    if (isText(params[1])) declared = declaredParameters(params[1].value.s);
    else if (!params[1].value.isNull())
      return serverMessage("Procedure expects parameter '@params' of type 'ntext/nchar/nvarchar'.");
  }
  auto bound = bindValues(valuesFrom(params, 2), declared);
  if (!bound) return serverMessage("Too many arguments were supplied for procedure sp_executesql.");
  call.parameters = std::move(*bound);
  return call;
}

// @handle OUTPUT, @params, @stmt: how sp_prepare and sp_prepexec open.
std::optional<engine::Message> readPrepared(std::vector<tds::RpcParameter>& params, const std::string& procedure,
                                            PreparedStatement& prepared, tds::ReturnValueToken& handleOutput) {
  if (params.empty()) return notSupplied(procedure, "@handle");
  handleOutput.ordinal = 0;
  handleOutput.name = params[0].name;
  handleOutput.type = engine::ColumnInfo{"", tsql::DataType{tsql::TypeId::Int}, true};
  if (params.size() < 2) return notSupplied(procedure, "@params");
  if (params.size() < 3) return notSupplied(procedure, "@stmt");
  if (isText(params[1])) prepared.declaration = params[1].value.s;
  else if (!params[1].value.isNull()) return wrongType("@params", "ntext/nchar/nvarchar");
  if (!isText(params[2])) return wrongType("@stmt", "ntext/nchar/nvarchar");
  prepared.statement = std::move(params[2].value.s);
  prepared.parameters = declaredParameters(prepared.declaration);
  return std::nullopt;
}

// @handle: how sp_execute and sp_unprepare open.
std::optional<engine::Message> readHandle(const std::vector<tds::RpcParameter>& params,
                                          const std::string& procedure, int32_t& handle) {
  if (params.empty()) return notSupplied(procedure, "@handle");
  if (params[0].value.kind != engine::Value::Kind::Integer) return wrongType("@handle", "int");
  handle = static_cast<int32_t>(params[0].value.i);
  return std::nullopt;
}

Decoded decodePrepare(tds::RpcRequest&& rpc, const std::string& procedure) {
  // The fourth parameter (@options) only asks for the metadata, which comes anyway.
  Prepare call;
  if (auto error = readPrepared(rpc.parameters, procedure, call.prepared, call.handleOutput)) return *error;
  return call;
}

Decoded decodePrepExec(tds::RpcRequest&& rpc, const std::string& procedure) {
  PrepExec call;
  call.procedure = procedure;
  if (auto error = readPrepared(rpc.parameters, procedure, call.prepared, call.handleOutput)) return *error;
  call.values = valuesFrom(rpc.parameters, 3);
  return call;
}

Decoded decodeExecute(tds::RpcRequest&& rpc, const std::string& procedure) {
  Execute call;
  call.procedure = procedure;
  if (auto error = readHandle(rpc.parameters, procedure, call.handle)) return *error;
  call.values = valuesFrom(rpc.parameters, 1);
  return call;
}

Decoded decodeUnprepare(tds::RpcRequest&& rpc, const std::string& procedure) {
  Unprepare call;
  if (auto error = readHandle(rpc.parameters, procedure, call.handle)) return *error;
  return call;
}

template <CursorProcedure P>
Decoded decodeCursor(tds::RpcRequest&& rpc, const std::string&) {
  return CursorCall{P, std::move(rpc.parameters)};
}

Decoded decodeReset(tds::RpcRequest&&, const std::string&) { return ResetConnection{}; }

struct ServedProcedure {
  const char* name;  // lower case, bare
  uint16_t procId;   // the well-known ProcID (MS-TDS 2.2.6.6), 0 for none
  Decoded (*decode)(tds::RpcRequest&&, const std::string& procedure);
};

constexpr ServedProcedure kServed[] = {
    {"sp_executesql", tds::kProcIdExecuteSql, decodeExecuteSql},
    {"sp_prepare", tds::kProcIdPrepare, decodePrepare},
    {"sp_execute", tds::kProcIdExecute, decodeExecute},
    {"sp_prepexec", tds::kProcIdPrepExec, decodePrepExec},
    {"sp_unprepare", tds::kProcIdUnprepare, decodeUnprepare},
    {"sp_cursor", 1, decodeCursor<CursorProcedure::Positioned>},
    {"sp_cursoropen", 2, decodeCursor<CursorProcedure::Open>},
    {"sp_cursorprepare", 3, decodeCursor<CursorProcedure::Prepare>},
    {"sp_cursorexecute", 4, decodeCursor<CursorProcedure::Execute>},
    {"sp_cursorprepexec", 5, decodeCursor<CursorProcedure::PrepExec>},
    {"sp_cursorunprepare", 6, decodeCursor<CursorProcedure::Unprepare>},
    {"sp_cursorfetch", 7, decodeCursor<CursorProcedure::Fetch>},
    {"sp_cursoroption", 8, decodeCursor<CursorProcedure::Option>},
    {"sp_cursorclose", 9, decodeCursor<CursorProcedure::Close>},
    {"sp_reset_connection", 0, decodeReset},
};

// A procedure name as sent, lower case, without database, owner or brackets:
// "sys.sp_executesql", "master..[SP_EXECUTESQL]" -> "sp_executesql".
std::string bareProcedureName(const std::string& procName) {
  std::string name = procName;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return name;
}

const ServedProcedure* servedProcedure(const tds::RpcRequest& rpc) {
  const std::string bare = rpc.procName.empty() ? std::string() : bareProcedureName(rpc.procName);
  for (const ServedProcedure& p : kServed)
    if (rpc.procName.empty() ? p.procId != 0 && rpc.procId == p.procId : bare == p.name) return &p;
  return nullptr;
}

}  // namespace

std::string procedureName(const tds::RpcRequest& rpc) {
  if (!rpc.procName.empty()) return rpc.procName;
  const ServedProcedure* served = servedProcedure(rpc);
  return served ? served->name : "#" + std::to_string(rpc.procId);
}

Decoded decodeCall(tds::RpcRequest&& rpc) {
  const ServedProcedure* served = servedProcedure(rpc);
  const std::string name = procedureName(rpc);
  if (!served && !rpc.procName.empty()) {
    std::string bare = bareProcedureName(rpc.procName);
    if (engine::isCatalogProcedure(bare)) return decodeCatalogCall(std::move(rpc), bare);
  }
  if (served) return served->decode(std::move(rpc), name);
  if (rpc.procName.empty()) return engine::message(2812, {name}, 0);
  return CallProcedure{std::move(rpc.procName), std::move(rpc.parameters)};
}

const std::string& statementOf(const RpcCall& call) {
  static const std::string kNone;
  if (auto* c = std::get_if<ExecuteSql>(&call)) return c->statement;
  if (auto* c = std::get_if<Prepare>(&call)) return c->prepared.statement;
  if (auto* c = std::get_if<PrepExec>(&call)) return c->prepared.statement;
  if (auto* c = std::get_if<CatalogCall>(&call)) return c->text;
  return kNone;
}

}  // namespace devserver::rpc
