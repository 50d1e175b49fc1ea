// Splitting a script at GO lines, as sqlcmd does. Counts (`GO 5`) are not supported: a line
// holding anything besides GO and blanks belongs to the batch.

#include <cctype>

#include "engine/engine.h"

namespace engine {
namespace {

bool isGoLine(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line.size() == 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'G' &&
         std::toupper(static_cast<unsigned char>(line[1])) == 'O';
}

bool isBlank(const std::string& s) {
  for (char c : s) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> splitBatches(std::string_view script) {
  std::vector<std::string> batches;
  std::string current;
  while (!script.empty()) {
    size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    if (isGoLine(line)) {
      if (!isBlank(current)) batches.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.append(line);
    current.push_back('\n');
  }
  if (!isBlank(current)) batches.push_back(std::move(current));
  return batches;
}

}  // namespace engine
