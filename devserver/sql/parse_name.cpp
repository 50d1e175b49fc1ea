// Multi-part names, data type names and the parser's token cursor.

#include <string>

#include "sql/lexer.h"
#include "sql/parser_impl.h"

namespace tsql {

bool Parser::acceptKeyword(std::string_view word) {
  if (!peek().isKeyword(word)) return false;
  next();
  return true;
}

bool Parser::acceptWord(std::string_view word) {
  if (!peek().isWord(word)) return false;
  next();
  return true;
}

bool Parser::acceptSymbol(std::string_view symbol) {
  if (!peek().isSymbol(symbol)) return false;
  next();
  return true;
}

void Parser::expectKeyword(std::string_view word) {
  if (!acceptKeyword(word)) fail();
}

void Parser::expectSymbol(std::string_view symbol) {
  if (!acceptSymbol(symbol)) fail();
}

void Parser::fail() const {
  // At end of input SQL Server names the last token it read.
  if (atEnd() && pos_ > 0) throw ParseFailure{syntaxErrorAt(tokens_[pos_ - 1])};
  throw ParseFailure{syntaxErrorAt(peek())};
}

void Parser::lookForStop() const {
  if (options_.stopRequested && options_.stopRequested()) throw ParseFailure{stopped(peek().line)};
}

// `a`, `a.b`, `a.b.c`, `a.b.c.d`; any part but the last may be empty (`db..t`, `..t`).
QualifiedName Parser::parseQualifiedName() {
  QualifiedName name;
  for (;;) {
    if (isName(peek())) {
      name.parts.push_back(next().value);
    } else if (peek().isSymbol(".")) {
      name.parts.emplace_back();
    } else {
      fail();
    }
    if (!peek().isSymbol(".")) break;
    if (name.parts.size() == 4) fail();
    next();
  }
  return name;
}

QualifiedName Parser::parseTableName() {
  const Token& token = peek();
  if (token.kind == TokenKind::Variable && token.text.size() > 1 && token.text[1] != '@') {
    QualifiedName name;
    name.parts.emplace_back(next().text);
    return name;
  }
  return parseQualifiedName();
}

std::string Parser::parseSimpleName() {
  if (!isName(peek())) fail();
  return next().value;
}

namespace {

// Windows and SQL collation names are a base and its flags joined by '_': CI or CS with AI or
// AS (Latin1_General_CS_AS_KS_WS, SQL_Latin1_General_CP1_CI_AS), or BIN/BIN2 (Hebrew_BIN2).
// DATABASE_DEFAULT and CATALOG_DEFAULT name the database's own.
bool isCollationName(std::string_view name) {
  std::string upper = upperAscii(name);
  if (upper == "DATABASE_DEFAULT" || upper == "CATALOG_DEFAULT") return true;
  bool caseFlag = false, accentFlag = false, binary = false;
  std::size_t start = upper.find('_');
  if (start == 0 || start == std::string::npos) return false;
  while (start != std::string::npos) {
    std::size_t end = upper.find('_', start + 1);
    std::string_view part = std::string_view(upper).substr(start + 1, end == std::string::npos ? end : end - start - 1);
    caseFlag = caseFlag || part == "CI" || part == "CS";
    accentFlag = accentFlag || part == "AI" || part == "AS";
    binary = binary || part == "BIN" || part == "BIN2";
    start = end;
  }
  return binary || (caseFlag && accentFlag);
}

}  // namespace

std::string Parser::parseCollationName() {
  const Token& token = peek();
  if (token.kind != TokenKind::Identifier) fail();
  if (!isCollationName(token.value)) throw ParseFailure{invalidCollation(token.value, token.line)};
  std::string name = token.value;
  next();
  return name;
}

int Parser::parseTypeArgument() {
  const Token& token = peek();
  if (token.kind != TokenKind::Integer) fail();
  // Anything beyond what fits is out of range for every type; the engine rejects it.
  int value = 0;
  for (char c : token.text) {
    value = value > 100000000 ? value : value * 10 + (c - '0');
  }
  next();
  return value;
}

namespace {

struct TypeName {
  std::string_view name;
  TypeId id;
};

constexpr TypeName kTypeNames[] = {
    {"BIT", TypeId::Bit},
    {"TINYINT", TypeId::TinyInt},
    {"SMALLINT", TypeId::SmallInt},
    {"INT", TypeId::Int},
    {"INTEGER", TypeId::Int},
    {"BIGINT", TypeId::BigInt},
    {"REAL", TypeId::Real},
    {"FLOAT", TypeId::Float},
    {"DECIMAL", TypeId::Decimal},
    {"DEC", TypeId::Decimal},
    {"NUMERIC", TypeId::Numeric},
    {"MONEY", TypeId::Money},
    {"SMALLMONEY", TypeId::SmallMoney},
    {"CHAR", TypeId::Char},
    {"CHARACTER", TypeId::Char},
    {"VARCHAR", TypeId::VarChar},
    {"TEXT", TypeId::Text},
    {"NCHAR", TypeId::NChar},
    {"NVARCHAR", TypeId::NVarChar},
    {"NTEXT", TypeId::NText},
    {"BINARY", TypeId::Binary},
    {"VARBINARY", TypeId::VarBinary},
    {"IMAGE", TypeId::Image},
    {"DATETIME", TypeId::DateTime},
    {"SMALLDATETIME", TypeId::SmallDateTime},
    {"DATE", TypeId::Date},
    {"TIME", TypeId::Time},
    {"DATETIME2", TypeId::DateTime2},
    {"DATETIMEOFFSET", TypeId::DateTimeOffset},
    {"TIMESTAMP", TypeId::Timestamp},
    {"ROWVERSION", TypeId::Timestamp},
    {"UNIQUEIDENTIFIER", TypeId::UniqueIdentifier},
    {"SYSNAME", TypeId::SysName},
    {"SQL_VARIANT", TypeId::SqlVariant},
    {"XML", TypeId::Xml},
};

bool hasLength(TypeId id) {
  switch (id) {
    case TypeId::Char: case TypeId::VarChar: case TypeId::NChar: case TypeId::NVarChar:
    case TypeId::Binary: case TypeId::VarBinary:
      return true;
    default:
      return false;
  }
}

bool allowsMax(TypeId id) {
  return id == TypeId::VarChar || id == TypeId::NVarChar || id == TypeId::VarBinary;
}

}  // namespace

DataType Parser::parseDataType(bool inDeclaration, int position, std::string_view column) {
  const Token& nameToken = peek();
  int line = nameToken.line;
  DataType type;
  if (nameToken.isKeyword("DOUBLE") && peek(1).isKeyword("PRECISION")) {
    next();
    next();
    type.id = TypeId::Float;
    return type;
  }
  if (!isName(nameToken)) fail();
  std::string written = nameToken.value;
  std::string upper = written;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  bool found = false;
  for (const TypeName& candidate : kTypeNames) {
    if (candidate.name == upper) {
      type.id = candidate.id;
      found = true;
      break;
    }
  }
  // xml came with the (max) types, in SQL Server 2005.
  if (!found || (type.id == TypeId::Xml && !options_.maxTypes))
    throw ParseFailure{unknownType(written, position, inDeclaration, line)};
  next();

  const bool fractional =
      type.id == TypeId::Time || type.id == TypeId::DateTime2 || type.id == TypeId::DateTimeOffset;
  if (fractional) type.scale = 7;
  if (!acceptSymbol("(")) return type;
  if (type.id == TypeId::Xml) {
    // xml([CONTENT | DOCUMENT] collection): typed xml, whose values are held as untyped ones.
    if (!acceptWord("CONTENT")) acceptWord("DOCUMENT");
    parseQualifiedName();
    expectSymbol(")");
    return type;
  }
  if (options_.maxTypes && allowsMax(type.id) && peek().isWord("MAX")) {
    next();
    type.length = -1;
  } else {
    int argumentLine = peek().line;
    int first = parseTypeArgument();
    // A zero would read as "not given"; SQL Server refuses it outright.
    if (first == 0 && (hasLength(type.id) || type.id == TypeId::Decimal ||
                       type.id == TypeId::Numeric || type.id == TypeId::Float)) {
      throw ParseFailure{invalidLength(0, argumentLine)};
    }
    if (type.id == TypeId::Decimal || type.id == TypeId::Numeric) {
      type.precision = first;
      type.precisionGiven = true;
      if (acceptSymbol(",")) type.scale = parseTypeArgument();
    } else if (type.id == TypeId::Float) {
      // float(1..24) is real; float(25..53) is float.
      if (first <= 24) type.id = TypeId::Real;
    } else if (fractional) {
      if (first > 7) throw ParseFailure{invalidScale(first, argumentLine)};
      type.scale = first;
    } else if (hasLength(type.id)) {
      type.length = first;
      int limit = type.id == TypeId::NChar || type.id == TypeId::NVarChar ? 4000 : 8000;
      if (first > limit) {
        std::string lower = written;
        for (char& c : lower) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        throw ParseFailure{sizeTooLarge(first, column.empty() ? "type" : "column",
                                        column.empty() ? std::string_view(lower) : column, limit,
                                        argumentLine)};
      }
    }
  }
  expectSymbol(")");
  return type;
}

}  // namespace tsql
