// The lower-case T-SQL name of each data type, for dumps, messages and catalogs; see
// type_name.h. Parsing a type name is parse_name.cpp's.

#include "sql/type_name.h"

namespace tsql {

std::string_view typeName(TypeId id) {
  switch (id) {
    case TypeId::Bit: return "bit";
    case TypeId::TinyInt: return "tinyint";
    case TypeId::SmallInt: return "smallint";
    case TypeId::Int: return "int";
    case TypeId::BigInt: return "bigint";
    case TypeId::Real: return "real";
    case TypeId::Float: return "float";
    case TypeId::Decimal: return "decimal";
    case TypeId::Numeric: return "numeric";
    case TypeId::Money: return "money";
    case TypeId::SmallMoney: return "smallmoney";
    case TypeId::Char: return "char";
    case TypeId::VarChar: return "varchar";
    case TypeId::Text: return "text";
    case TypeId::NChar: return "nchar";
    case TypeId::NVarChar: return "nvarchar";
    case TypeId::NText: return "ntext";
    case TypeId::Binary: return "binary";
    case TypeId::VarBinary: return "varbinary";
    case TypeId::Image: return "image";
    case TypeId::DateTime: return "datetime";
    case TypeId::SmallDateTime: return "smalldatetime";
    case TypeId::Date: return "date";
    case TypeId::Time: return "time";
    case TypeId::DateTime2: return "datetime2";
    case TypeId::UniqueIdentifier: return "uniqueidentifier";
    case TypeId::SysName: return "sysname";
    case TypeId::DateTimeOffset: return "datetimeoffset";
    case TypeId::Timestamp: return "timestamp";
    case TypeId::SqlVariant: return "sql_variant";
    case TypeId::Xml: return "xml";
  }
  return "?";
}

}  // namespace tsql
