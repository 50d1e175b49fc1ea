// Declared names and bound values of an RPC call; see parameters.h.

#include "server/rpc/parameters.h"

#include <cctype>

namespace devserver::rpc {

namespace {

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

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
      while (j < declaration.size() && isNameChar(declaration[j])) ++j;
      names.push_back(declaration.substr(i, j - i));
      atItemStart = false;
      i = j - 1;
    }
  }
  return names;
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
                                                         const std::vector<std::string>& names) {
  std::vector<engine::Parameter> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    tds::RpcParameter& v = values[i];
    engine::Parameter p;
    p.name = std::move(v.name);
    if (p.name.empty()) {
      if (i >= names.size()) return std::nullopt;
      p.name = names[i];
    }
    p.type = tds::sqlTypeOf(v.type);
    p.value = std::move(v.value);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace devserver::rpc
