// The tokens of a T-SQL batch, as the lexer hands them to the parser.
//
// A token points back into the batch text for its spelling; quoted forms also carry their
// unquoted value. Reserved words are told apart from plain identifiers here, once, so the
// parser can compare upper-cased spellings. Nothing here knows the grammar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsql {

enum class TokenKind : uint8_t {
  End,               // after the last token
  Identifier,        // plain name, not a reserved word
  Keyword,           // reserved word (see keywords.h)
  QuotedIdentifier,  // [name] or "name"
  Variable,          // @x, @@x
  String,            // 'text'
  NString,           // N'text'
  Integer,           // 123
  Number,            // 1.5, .5, 1.
  Float,             // 1e3, 1.5E-2
  Money,             // $12, $-1.5, ¥.5, $: a currency symbol, an optional sign, a number
  Binary,            // 0x0A1B
  Symbol,            // operators and punctuation, longest match: <= <> != !< !> etc.
  Invalid,           // a character that starts no token
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;  // as written, quotes and prefixes included
  std::string value;      // unquoted value for strings and quoted identifiers ('' / ]] / ""
                          // collapsed); the hex digits for Binary; the signed number
                          // without its currency symbol for Money ("-1.5", "" for a bare $);
                          // else equal to `text`
  std::string upper;      // ASCII upper case of `text` for Identifier and Keyword
  int line = 1;           // 1-based

  bool isKeyword(std::string_view word) const { return kind == TokenKind::Keyword && upper == word; }
  bool isWord(std::string_view word) const {
    return (kind == TokenKind::Keyword || kind == TokenKind::Identifier) && upper == word;
  }
  bool isSymbol(std::string_view symbol) const { return kind == TokenKind::Symbol && text == symbol; }
};

}  // namespace tsql
