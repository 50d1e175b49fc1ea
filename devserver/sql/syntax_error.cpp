// SQL Server's parse-time messages. The numbers and texts are the server's own, so a client
// sees the same error it would from a real server.

#include "sql/syntax_error.h"
#include "common/utf.h"

#include <cstdint>

namespace tsql {

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* replacement = "\xEF\xBF\xBD";
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<uint8_t>(text[i]);
    if (c == 0) {
      out += replacement;
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      minimum = 0x10000;
    }
    bool ok = length != 0 && i + length <= text.size();
    uint32_t code = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; ok && k < length; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (ok && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += replacement;
      ++i;
    }
  }
  return out;
}

SyntaxError syntaxErrorAt(const Token& token) {
  SyntaxError error;
  error.line = token.line;
  bool quoted = token.kind == TokenKind::String || token.kind == TokenKind::NString ||
                token.kind == TokenKind::QuotedIdentifier;
  error.near = validUtf8(quoted ? std::string_view(token.value) : token.text);
  if (token.kind == TokenKind::Keyword) {
    error.number = 156;
    error.message = "Incorrect syntax near the keyword '" + error.near + "'.";
  } else {
    error.number = 102;
    error.message = "Incorrect syntax near '" + error.near + "'.";
  }
  return error;
}

SyntaxError unclosedQuote(std::string_view contentSoFar, int line) {
  SyntaxError error;
  error.number = 105;
  error.line = line;
  error.near = validUtf8(contentSoFar);
  error.message = "Unclosed quotation mark after the character string '" + error.near + "'.";
  return error;
}

SyntaxError unclosedComment(int line) {
  SyntaxError error;
  error.number = 113;
  error.line = line;
  error.message = "Missing end comment mark '*/'.";
  return error;
}

SyntaxError outOfMemory(int line) {
  SyntaxError error;
  error.number = 701;
  error.severity = 17;
  error.line = line;
  error.message = "There is insufficient system memory in resource pool 'default' to run this query.";
  return error;
}

SyntaxError stopped(int line) {
  SyntaxError error;
  error.number = 3617;
  error.severity = 11;
  error.line = line;
  error.message = "The query was cancelled.";
  return error;
}

SyntaxError nestedTooDeeply(int line) {
  SyntaxError error;
  error.number = 191;
  error.line = line;
  error.message =
      "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
      "into smaller queries.";
  return error;
}

SyntaxError notFirstInBatch(std::string_view statement, int line) {
  SyntaxError error;
  error.number = 111;
  error.line = line;
  error.near = std::string(statement);
  error.message = "'" + error.near + "' must be the first statement in a query batch.";
  return error;
}

SyntaxError compileError(int number, std::string text, int line) {
  SyntaxError error;
  error.number = number;
  error.line = line;
  error.message = validUtf8(text);
  return error;
}

SyntaxError invalidLength(int length, int line) {
  SyntaxError error;
  error.number = 1001;
  error.line = line;
  error.near = std::to_string(length);
  error.message = "Line " + std::to_string(line) + ": Length or precision specification " +
                  error.near + " is invalid.";
  return error;
}

SyntaxError invalidScale(int scale, int line) {
  SyntaxError error;
  error.number = 1002;
  error.line = line;
  error.near = std::to_string(scale);
  error.message = "Line " + std::to_string(line) + ": Specified scale " + error.near + " is invalid.";
  return error;
}

SyntaxError invalidCollation(std::string_view name, int line) {
  SyntaxError error;
  error.number = 448;
  error.severity = 16;
  error.line = line;
  error.near = validUtf8(name);
  error.message = "Invalid collation '" + error.near + "'.";
  return error;
}

SyntaxError sizeTooLarge(int size, std::string_view what, std::string_view name, int limit,
                         int line) {
  SyntaxError error;
  error.number = 131;
  error.line = line;
  error.near = std::to_string(size);
  error.message = "The size (" + error.near + ") given to the " + std::string(what) + " '" +
                  validUtf8(name) + "' exceeds the maximum allowed for any data type (" +
                  std::to_string(limit) + ").";
  return error;
}

SyntaxError identifierTooLong(std::string_view name, int line) {
  SyntaxError error;
  error.number = 103;
  error.line = line;
  error.message = "The identifier that starts with '" +
                  validUtf8(wire::utf::prefixUtf16(name, kMaxIdentifier)) +
                  "' is too long. Maximum length is " + std::to_string(kMaxIdentifier) + ".";
  return error;
}

SyntaxError unknownType(std::string_view typeName, int position, bool inDeclaration, int line) {
  SyntaxError error;
  error.severity = 16;
  error.line = line;
  error.near = validUtf8(typeName);
  if (inDeclaration) {
    error.number = 2715;
    error.message = "Column, parameter, or variable #" + std::to_string(position) +
                    ": Cannot find data type " + error.near + ".";
  } else {
    error.number = 243;
    error.message = "Type " + error.near + " is not a defined system type.";
  }
  return error;
}

SyntaxError unterminatedBeforeWith(bool afterTable, const Token& next, int line) {
  SyntaxError error;
  error.line = line;
  if (afterTable) {
    error.number = 336;
    error.near = syntaxErrorAt(next).near;
    error.message = "Incorrect syntax near '" + error.near +
                    "'. If this is intended to be a common table expression, you need to explicitly "
                    "terminate the previous statement with a semi-colon.";
  } else {
    error.number = 319;
    error.severity = 16;
    error.near = "with";
    error.message =
        "Incorrect syntax near the keyword 'with'. If this statement is a common table expression, an "
        "xmlnamespaces clause or a change tracking context clause, the previous statement must be "
        "terminated with a semicolon.";
  }
  return error;
}

SyntaxError maxRecursionTooLarge(std::string_view value, int line) {
  SyntaxError error;
  error.number = 310;
  error.line = line;
  error.near = validUtf8(value);
  error.message = "The value " + error.near +
                  " specified for the MAXRECURSION option exceeds the allowed maximum of 32767.";
  return error;
}

SyntaxError allNotSupported(std::string_view op, int line) {
  SyntaxError error;
  error.number = 324;
  error.line = line;
  error.near = std::string(op);
  error.message = "The 'ALL' version of the " + error.near + " operator is not supported.";
  return error;
}

SyntaxError invalidOption(std::string_view option, std::string_view statement, int line) {
  SyntaxError error;
  error.number = 153;
  error.line = line;
  error.near = validUtf8(option);
  error.message = "Invalid usage of the option " + error.near + " in the " + std::string(statement) + " statement.";
  return error;
}

SyntaxError tooManyRowValues(int line) {
  SyntaxError error;
  error.number = 10738;
  error.line = line;
  error.message = "The number of row value expressions in the INSERT statement exceeds the maximum allowed number "
                  "of 1000 row values.";
  return error;
}

}  // namespace tsql
