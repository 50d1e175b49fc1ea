// The text of --verbose log lines; see log_text.h. The scan for literals knows T-SQL's quotes,
// brackets and comments but nothing else of the language: a false alarm only hides more.

#include "server/log_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace devserver {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
         c == '#' || static_cast<unsigned char>(c) >= 0x80;
}
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of `text` outside literals, quoted names and comments, lower case, in order.
template <class OnWord>
void forEachWord(std::string_view text, OnWord onWord) {
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      for (++i; i < text.size(); ++i)
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) ++i;
          else break;
        }
      ++i;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (isWordChar(c)) {
      std::string word;
      while (i < text.size() && isWordChar(text[i])) word.push_back(lower(text[i++]));
      onWord(word);
    } else {
      ++i;
    }
  }
}

bool setsPassword(std::string_view text) {
  bool found = false;
  std::string previous, beforePrevious;
  forEachWord(text, [&](const std::string& word) {
    if (word == "sp_password" || word == "sp_addlogin" || word == "sp_setapprole" ||
        (word == "login" && (previous == "alter" || previous == "create")) ||
        (word == "key" && previous == "symmetric" && beforePrevious == "open"))
      found = true;
    beforePrevious = std::move(previous);
    previous = word;
  });
  return found;
}

// Every '...' literal (N'...' keeps its N) becomes '******'; the rest is copied.
std::string hideLiterals(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    std::size_t start = i;
    if (c == '\'') {
      for (++i; i < text.size(); ++i)
        if (text[i] == '\'') {
          if (i + 1 < text.size() && text[i + 1] == '\'') ++i;
          else break;
        }
      ++i;
      out += "'******'";
      continue;
    }
    if (c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      for (++i; i < text.size(); ++i)
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) ++i;
          else break;
        }
      i = std::min(i + 1, text.size());
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      ++i;
    }
    out.append(text.substr(start, i - start));
  }
  return out;
}

void appendEscaped(std::string& out, unsigned char c) {
  std::array<char, 5> hex{};
  std::snprintf(hex.data(), hex.size(), "\\x%02X", c);
  out += hex.data();
}

}  // namespace

std::string logText(std::string_view text, std::size_t maxLength) {
  std::string hidden;
  if (setsPassword(text)) {
    hidden = hideLiterals(text);
    text = hidden;
  }
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size() && out.size() < maxLength; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (isBlank(static_cast<char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    if (c < 0x20 || c == 0x7F) {
      appendEscaped(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control character in UTF-8 (U+0080 to U+009F): as the code point.
      appendEscaped(out, static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (out.size() >= maxLength) out += "...";
  return out;
}

}  // namespace devserver
