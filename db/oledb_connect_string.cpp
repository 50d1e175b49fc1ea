// Reading an OLE DB connection string; see oledb_connect_string.h for the syntax accepted.
#include "db/oledb_connect_string.h"

#include "db/ado_errors.h"
#include "db/ascii.h"
#include "platform/run_time_error.h"

namespace db {
namespace {

[[noreturn]] void Malformed() { throw platform::RunTimeError(kErrBadInitString, kTextBadInitString); }

std::string TrimBlanks(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<ConnectProperty> ParseConnectString(const std::string& text) {
  std::vector<ConnectProperty> properties;
  std::size_t pos = 0;
  const std::size_t end = text.size();
  while (pos < end) {
    // Keyword: up to a single '='; "==" is a literal '='.
    std::string keyword;
    bool sawEquals = false;
    while (pos < end) {
      char c = text[pos];
      if (c == '=') {
        if (pos + 1 < end && text[pos + 1] == '=') {
          keyword += '=';
          pos += 2;
          continue;
        }
        ++pos;
        sawEquals = true;
        break;
      }
      if (c == ';') break;
      keyword += c;
      ++pos;
    }
    keyword = TrimBlanks(keyword);
    if (!sawEquals) {
      // Empty items (";;" or a trailing ';') are allowed and mean nothing.
      if (!keyword.empty()) Malformed();
      ++pos;
      continue;
    }
    if (keyword.empty()) Malformed();

    while (pos < end && text[pos] == ' ') ++pos;
    std::string value;
    if (pos < end && (text[pos] == '"' || text[pos] == '\'')) {
      const char quote = text[pos++];
      bool closed = false;
      while (pos < end) {
        if (text[pos] == quote) {
          if (pos + 1 < end && text[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        value += text[pos++];
      }
      if (!closed) Malformed();
      while (pos < end && text[pos] == ' ') ++pos;
      if (pos < end && text[pos] != ';') Malformed();
    } else {
      auto semicolon = text.find(';', pos);
      if (semicolon == std::string::npos) semicolon = end;
      value = TrimBlanks(text.substr(pos, semicolon - pos));
      pos = semicolon;
    }
    ++pos;  // the ';' (or past the end)
    properties.push_back({std::move(keyword), std::move(value)});
  }
  return properties;
}

std::optional<std::string> FindProperty(const std::vector<ConnectProperty>& properties,
                                        std::initializer_list<const char*> keywords) {
  std::optional<std::string> found;
  for (const auto& property : properties) {
    for (const char* keyword : keywords) {
      if (EqualsIgnoringAsciiCase(property.keyword, keyword)) found = property.value;
    }
  }
  return found;
}

}  // namespace db
