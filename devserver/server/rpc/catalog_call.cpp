// The catalog procedures by RPC (ODBC's SQLTables, SQLColumns, ... send "sp_tables",
// "freetds_test..sp_columns" with named parameters): decoded into a CatalogCall, run as the
// EXEC the engine serves in a batch, with the values as that EXEC's variables.
//
// The EXEC's text is made of the procedure's own name, the database part quoted, and
// parameter names checked to be plain names; nothing else the client sent is spliced into it.

#include "server/rpc/rpc_call.h"

#include <cctype>

#include "server/rpc/parameters.h"

namespace devserver::rpc {

namespace {

bool plainParameterName(const std::string& name) {
  if (name.size() < 2 || name.size() > 128 || name[0] != '@') return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

std::string bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) out += c == ']' ? std::string("]]") : std::string(1, c);
  return out + "]";
}

// "freetds_test..sp_columns", "[db].dbo.sp_columns" -> "freetds_test"; "" without one.
std::string databasePart(const std::string& procName) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (std::size_t i = 0; i < procName.size(); ++i) {
    char c = procName[i];
    if (quoted) {
      if (c == ']' && i + 1 < procName.size() && procName[i + 1] == ']') part += procName[++i];
      else if (c == ']') quoted = false;
      else part += c;
    } else if (c == '[') {
      quoted = true;
    } else if (c == '.') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts.size() >= 3 ? parts[parts.size() - 3] : "";
}

}  // namespace

std::variant<RpcCall, engine::Message> decodeCatalogCall(tds::RpcRequest&& rpc, const std::string& bare) {
  CatalogCall call;
  std::string database = databasePart(rpc.procName);
  call.text = "EXEC " + (database.empty() ? "" : bracketed(database) + "..") + bare;
  std::vector<DeclaredParameter> names;  // no declaration: each value keeps the type it came with
  for (std::size_t i = 0; i < rpc.parameters.size(); ++i) {
    const std::string& sent = rpc.parameters[i].name;
    if (!sent.empty() && !plainParameterName(sent)) return engine::message(8145, {sent, bare}, 1);
    std::string variable = sent.empty() ? "@P" + std::to_string(i + 1) : sent;
    // Positional after a named one is refused by the EXEC itself, as SQL Server refuses it.
    call.text += (i ? ", " : " ") + (sent.empty() ? variable : sent + " = " + variable);
    names.push_back({variable, ""});
  }
  auto bound = bindValues(std::move(rpc.parameters), names);
  if (!bound) return engine::message(8144, {bare}, 1);
  call.parameters = std::move(*bound);
  return call;
}

}  // namespace devserver::rpc
