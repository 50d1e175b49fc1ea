// The T-SQL lexer: one pass over the bytes, longest match for operators.

#include "sql/lexer.h"

#include <algorithm>
#include <cstdint>

#include "sql/keywords.h"
#include "sql/parser.h"
#include "sql/syntax_error.h"
#include "common/utf.h"

namespace tsql {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<uint8_t>(c) >= 0x80;
}
bool startsName(char c) { return isLetter(c) || c == '_' || c == '#'; }
bool continuesName(char c) { return startsName(c) || isDigit(c) || c == '@' || c == '$'; }
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The currency symbols a money constant may start with, as UTF-8: the dollar, cent, pound,
// currency, yen and the other signs SQL Server takes, their full-width forms included.
constexpr std::string_view kCurrencySymbols[] = {
    "$",   "\u00a2", "\u00a3", "\u00a4", "\u00a5", "\u09f2", "\u09f3", "\u0e3f", "\u17db", "\u20a0",
    "\u20a1", "\u20a2", "\u20a3", "\u20a4", "\u20a5", "\u20a6", "\u20a7", "\u20a8", "\u20a9", "\u20aa",
    "\u20ab", "\u20ac", "\u20ad", "\u20ae", "\u20af", "\u20b0", "\u20b1", "\ufdfc", "\ufe69", "\uff04",
    "\uffe0", "\uffe1", "\uffe5", "\uffe6"};

class Lexer {
 public:
  Lexer(std::string_view text, const ParseOptions& options)
      : text_(text), options_(options), quotedIdentifier_(options.quotedIdentifier) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    const std::size_t maxTokens = options_.memoryBytes / sizeof(Token);
    tokens.reserve(std::min(text_.size() / 4 + 2, maxTokens / 16));
    for (;;) {
      if (tokens.size() >= maxTokens) throw ParseFailure{outOfMemory(line_)};
      if ((tokens.size() & kStopLookMask) == 0 && options_.stopRequested && options_.stopRequested())
        throw ParseFailure{stopped(line_)};
      skipBlanksAndComments();
      Token token;
      token.line = line_;
      if (pos_ >= text_.size()) {
        tokens.push_back(std::move(token));
        return tokens;
      }
      size_t start = pos_;
      lexOne(token);
      token.text = text_.substr(start, pos_ - start);
      if (token.kind != TokenKind::String && token.kind != TokenKind::NString &&
          token.kind != TokenKind::QuotedIdentifier && token.kind != TokenKind::Binary &&
          token.kind != TokenKind::Money) {
        token.value = std::string(token.text);
      }
      tokens.push_back(std::move(token));
      if (!options_.fixedQuotedIdentifier) followQuotedIdentifierOption(tokens);
    }
  }

 private:
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool more(size_t ahead = 0) const { return pos_ + ahead < text_.size(); }

  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  void skipBlanksAndComments() {
    while (more()) {
      char c = peek();
      if (isBlank(c)) {
        advance();
      } else if (c == '-' && peek(1) == '-') {
        while (more() && peek() != '\n') ++pos_;
      } else if (c == '/' && peek(1) == '*') {
        skipBlockComment();
      } else {
        return;
      }
    }
  }

  void skipBlockComment() {
    int startLine = line_;
    int depth = 0;
    while (more()) {
      if (peek() == '/' && peek(1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (peek() == '*' && peek(1) == '/') {
        --depth;
        pos_ += 2;
        if (depth == 0) return;
      } else {
        advance();
      }
    }
    throw ParseFailure{unclosedComment(startLine)};
  }

  // Reads a quoted run whose closing character `close` is escaped by doubling.
  void readQuoted(char close, std::string& value) {
    int startLine = line_;
    advance();  // the opening quote
    while (more()) {
      char c = peek();
      if (c == close) {
        if (peek(1) == close) {
          value += close;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      value += c;
      advance();
    }
    throw ParseFailure{unclosedQuote(value, startLine)};
  }

  void lexNumber(Token& token) {
    token.kind = TokenKind::Integer;
    while (isDigit(peek())) ++pos_;
    if (peek() == '.') {
      token.kind = TokenKind::Number;
      ++pos_;
      while (isDigit(peek())) ++pos_;
    }
    if ((peek() == 'e' || peek() == 'E')) {
      size_t exponent = 1;
      if (peek(1) == '+' || peek(1) == '-') exponent = 2;
      if (isDigit(peek(exponent))) {
        token.kind = TokenKind::Float;
        pos_ += exponent;
        while (isDigit(peek())) ++pos_;
      }
    }
  }

  // A money constant: the currency symbol, then an optional sign and digits with one point.
  // A symbol before a name ($action) is no constant; commas never belong to one.
  bool lexMoney(Token& token) {
    if (peek() != '$' && static_cast<uint8_t>(peek()) < 0xC2) return false;  // no symbol starts so
    size_t symbol = currencySymbolLength(text_.substr(pos_));
    if (symbol == 0) return false;
    char after = peek(symbol);
    if (after != '\0' && startsName(after) && after != '#') return false;
    pos_ += symbol;
    size_t start = pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    while (isDigit(peek())) ++pos_;
    if (peek() == '.') {
      ++pos_;
      while (isDigit(peek())) ++pos_;
    }
    token.kind = TokenKind::Money;
    token.value = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  void lexOne(Token& token) {
    char c = peek();
    if (lexMoney(token)) return;
    if (c == '\'') {
      token.kind = TokenKind::String;
      readQuoted('\'', token.value);
    } else if ((c == 'N' || c == 'n') && peek(1) == '\'') {
      token.kind = TokenKind::NString;
      ++pos_;
      readQuoted('\'', token.value);
    } else if (c == '[') {
      token.kind = TokenKind::QuotedIdentifier;
      readQuoted(']', token.value);
    } else if (c == '"') {
      token.kind = quotedIdentifier_ ? TokenKind::QuotedIdentifier : TokenKind::String;
      readQuoted('"', token.value);
    } else if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      token.kind = TokenKind::Binary;
      pos_ += 2;
      size_t start = pos_;
      while (isHexDigit(peek())) ++pos_;
      token.value = std::string(text_.substr(start, pos_ - start));
    } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
      lexNumber(token);
    } else if (c == '@') {
      token.kind = TokenKind::Variable;
      ++pos_;
      if (peek() == '@') ++pos_;
      while (more() && continuesName(peek())) ++pos_;
    } else if (startsName(c)) {
      while (more() && continuesName(peek())) ++pos_;
      token.kind = TokenKind::Identifier;
    } else {
      lexSymbol(token);
    }
  }

  // SET QUOTED_IDENTIFIER ON|OFF just lexed: the double quotes after it follow the new setting.
  void followQuotedIdentifierOption(const std::vector<Token>& tokens) {
    std::size_t n = tokens.size();
    if (n < 3 || tokens[n - 1].kind != TokenKind::Identifier) return;
    auto is = [&](std::size_t i, std::string_view word) {
      return tokens[i].kind == TokenKind::Identifier && upperAscii(tokens[i].text) == word;
    };
    if (!is(n - 3, "SET") || !is(n - 2, "QUOTED_IDENTIFIER")) return;
    if (is(n - 1, "ON")) quotedIdentifier_ = true;
    if (is(n - 1, "OFF")) quotedIdentifier_ = false;
  }

  void lexSymbol(Token& token) {
    static constexpr std::string_view kTwoChar[] = {"<=", ">=", "<>", "!=", "!<", "!>"};
    token.kind = TokenKind::Symbol;
    for (std::string_view pair : kTwoChar) {
      if (peek() == pair[0] && peek(1) == pair[1]) {
        pos_ += 2;
        return;
      }
    }
    static constexpr std::string_view kOneChar = "=<>+-*/%&|^~(),.;:";
    if (kOneChar.find(peek()) != std::string_view::npos && peek() != '\0') {
      ++pos_;
      return;
    }
    token.kind = TokenKind::Invalid;
    ++pos_;
  }

  std::string_view text_;
  const ParseOptions& options_;
  bool quotedIdentifier_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

size_t currencySymbolLength(std::string_view text) {
  for (std::string_view symbol : kCurrencySymbols) {
    if (text.substr(0, symbol.size()) == symbol) return symbol.size();
  }
  return 0;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::variant<std::vector<Token>, SyntaxError> tokenize(std::string_view text, const ParseOptions& options) {
  try {
    std::vector<Token> tokens = Lexer(text, options).run();
    for (Token& token : tokens) {
      if (token.kind == TokenKind::Identifier) {
        token.upper = upperAscii(token.text);
        if (isReservedKeyword(token.upper)) token.kind = TokenKind::Keyword;
      }
      if ((token.kind == TokenKind::Identifier || token.kind == TokenKind::QuotedIdentifier ||
           token.kind == TokenKind::Variable) &&
          wire::utf::utf16Length(token.value) > kMaxIdentifier) {
        return identifierTooLong(token.value, token.line);
      }
    }
    return tokens;
  } catch (const ParseFailure& failure) {
    return failure.error;
  }
}

}  // namespace tsql
