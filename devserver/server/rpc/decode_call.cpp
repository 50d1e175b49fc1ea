// sp_executesql's parameters as the engine takes them; see execute_sql_call.h. The
// declaration is only read for the names of its parameters: their types come with the values.

#include "rpc_call.h"

#include <cctype>

namespace devserver {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string procedureName(const tds::RpcRequest& rpc) {
  if (rpc.procName.empty()) {
    switch (rpc.procId) {
      case tds::kProcIdExecuteSql: return "sp_executesql";
      case tds::kProcIdPrepare: return "sp_prepare";
      case tds::kProcIdExecute: return "sp_execute";
      case tds::kProcIdPrepExec: return "sp_prepexec";
      case tds::kProcIdUnprepare: return "sp_unprepare";
      default: return "#" + std::to_string(rpc.procId);
    }
  }
  return rpc.procName;
}

std::string bareProcedureName(const std::string& procName) {
  std::string name = lower(procName);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return name;
}

bool isExecuteSql(const tds::RpcRequest& rpc) {
  if (rpc.procName.empty()) return rpc.procId == tds::kProcIdExecuteSql;
  return bareProcedureName(rpc.procName) == "sp_executesql";
}

std::vector<std::string> declaredNames(const std::string& declaration) {
  std::vector<std::string> names;
  int depth = 0;
  bool atItemStart = true;
  for (std::size_t i = 0; i < declaration.size(); ++i) {
    char c = declaration[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) atItemStart = true;
    else if (c == '@' && atItemStart) {
      std::size_t j = i + 1;
      while (j < declaration.size() &&
             (std::isalnum(static_cast<unsigned char>(declaration[j])) || declaration[j] == '_' ||
              declaration[j] == '@' || declaration[j] == '#' || declaration[j] == '$' ||
              static_cast<unsigned char>(declaration[j]) >= 0x80))
        ++j;
      names.push_back(declaration.substr(i, j - i));
      atItemStart = false;
      i = j - 1;
    }
  }
  return names;
}

std::variant<ExecuteSqlCall, std::string> toExecuteSql(tds::RpcRequest&& rpc) {
  auto& params = rpc.parameters;
  if (params.empty() || params[0].value.kind != engine::Value::Kind::Text)
    return std::string("Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'.");
  ExecuteSqlCall call;
  call.statement = std::move(params[0].value.s);
  std::vector<std::string> names;
  if (params.size() > 1) {
    if (params[1].value.kind == engine::Value::Kind::Text) names = declaredNames(params[1].value.s);
    else if (!params[1].value.isNull())
      return std::string("Procedure expects parameter '@params' of type 'ntext/nchar/nvarchar'.");
  }
  for (std::size_t i = 2; i < params.size(); ++i) {
    engine::Parameter p;
    p.name = params[i].name;
    if (p.name.empty()) {
      if (i - 2 >= names.size()) return std::string("Too many arguments were supplied for procedure sp_executesql.");
      p.name = names[i - 2];
    }
    p.type = tds::sqlTypeOf(params[i].type);
    p.value = std::move(params[i].value);
    call.parameters.push_back(std::move(p));
  }
  return call;
}

}  // namespace devserver
