// Declared names and bound values of an RPC call; see parameters.h.

#include "server/rpc/parameters.h"

#include <cctype>
#include <string_view>

namespace devserver::rpc {

namespace {

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Parameter names compare as SQL Server's default collation does for ASCII.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// " nvarchar(10) OUTPUT " -> "nvarchar(10)", and whether OUTPUT (or OUT) was there.
std::string withoutOutput(std::string type, bool& output) {
  output = false;
  while (!type.empty() && isBlank(type.back())) type.pop_back();
  std::size_t start = type.size();
  while (start > 0 && std::isalpha(static_cast<unsigned char>(type[start - 1]))) --start;
  if (start > 0 && isBlank(type[start - 1])) {
    std::string_view last(type.data() + start, type.size() - start);
    output = equalsIgnoringCase(last, "OUTPUT") || equalsIgnoringCase(last, "OUT");
    if (output) type.resize(start);
  }
  while (!type.empty() && isBlank(type.back())) type.pop_back();
  std::size_t first = 0;
  while (first < type.size() && isBlank(type[first])) ++first;
  return type.substr(first);
}

}  // namespace

std::vector<DeclaredParameter> declaredParameters(const std::string& declaration) {
  std::vector<DeclaredParameter> out;
  int depth = 0;
  bool atItemStart = true;
  std::size_t typeStart = 0;
  auto endType = [&](std::size_t end) {
    if (out.empty() || typeStart == 0) return;
    out.back().type = withoutOutput(declaration.substr(typeStart, end - typeStart), out.back().output);
    typeStart = 0;
  };
  for (std::size_t i = 0; i < declaration.size(); ++i) {
    char c = declaration[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      endType(i);
      atItemStart = true;
    } else if (c == '@' && atItemStart) {
      std::size_t j = i + 1;
      while (j < declaration.size() && isNameChar(declaration[j])) ++j;
      out.push_back({declaration.substr(i, j - i), "", false});
      atItemStart = false;
      typeStart = j;
      i = j - 1;
    }
  }
  endType(declaration.size());
  return out;
}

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

std::optional<std::vector<engine::Parameter>> bindValues(std::vector<tds::RpcParameter>&& values,
                                                         const std::vector<DeclaredParameter>& declared) {
  if (values.size() > declared.size()) return std::nullopt;
  std::vector<engine::Parameter> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    tds::RpcParameter& v = values[i];
    engine::Parameter p;
    p.name = std::move(v.name);
    if (p.name.empty()) p.name = declared[i].name;
    for (const DeclaredParameter& d : declared) {
      if (!equalsIgnoringCase(d.name, p.name)) continue;
      p.declaredType = d.type;
      p.output = d.output && (v.status & tds::kRpcParamByRef) != 0;
    }
    p.type = tds::sqlTypeOf(v.type);
    p.value = std::move(v.value);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace devserver::rpc
