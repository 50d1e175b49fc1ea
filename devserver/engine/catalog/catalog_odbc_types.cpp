// The two views of this server's own that the catalog procedures read; SQL Server keeps the
// same facts inside its procedures.
// - sys.spt_odbc_types: one row for each type this server stores, with what ODBC's catalog
//   functions say of it. sp_datatype_info lists its rows; sp_columns, sp_sproc_columns and
//   sp_special_columns join it to a column's type by user type id.
// - sys.spt_key_columns: one row for each column of each key and index (sp_pkeys,
//   sp_statistics, sp_special_columns).

#include "engine/catalog/catalog_views.h"

#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;

constexpr int kNull = -99999;  // no value: NULL in the view

// How sp_columns' PRECISION, LENGTH and SCALE follow from the column.
enum class Size : char {
  Fixed = 'F',      // the type's own figures
  Length = 'L',     // from the stored length in bytes (over charSize); (max) gives maxPrecision
  Precision = 'P',  // decimal and numeric: the column's precision and scale
  Scale = 'S',      // time, datetime2, datetimeoffset: precision grows with the fractional digits
};

struct OdbcType {
  const char* name;
  int userTypeId;  // syscolumns.xusertype
  int odbc3;       // DATA_TYPE for ODBC 3
  int odbc2;       // DATA_TYPE for ODBC 2 (dates and times have their own codes there)
  int precision;   // sp_datatype_info's PRECISION (COLUMN_SIZE)
  const char* prefix;
  const char* suffix;
  const char* createParams;
  int searchable;
  int unsignedAttribute;
  int money;
  int minScale;
  int maxScale;
  int sqlDataType3;  // SQL_DATA_TYPE for ODBC 3: 9 for the datetime family
  int datetimeSub;
  int radix;
  Size size;
  int columnPrecision;  // Fixed: PRECISION; Scale: the precision with no fractional digits
  int columnLength;     // Fixed and Scale: LENGTH
  int columnScale;      // Fixed: SCALE
  int charSize;         // Length: bytes a character
  int maxPrecision;     // Length: the (max) type's PRECISION
  int legacyType;       // sp_columns' SS_DATA_TYPE: the type's code in the TDS of SQL Server 6.5
};

// In SQL Server's order: by DATA_TYPE, the closest type first.
const OdbcType kTypes[] = {
    {"sql_variant", 98, -150, -150, 8000, nullptr, nullptr, nullptr, 2, kNull, 0, 0, 0, -150, kNull, kNull,
     Size::Fixed, 8000, 8000, kNull, 0, 0, 39},
    {"time", 41, -154, -154, 16, "'", "'", "scale", 3, kNull, 0, 0, 7, -154, 0, kNull, Size::Scale, 8, 16,
     kNull, 0, 0, 0},
    {"datetimeoffset", 43, -155, -155, 34, "'", "'", "scale", 3, kNull, 0, 0, 7, -155, 0, kNull, Size::Scale,
     26, 20, kNull, 0, 0, 0},
    {"xml", 241, -152, -152, 0, "N'", "'", nullptr, 0, kNull, 0, kNull, kNull, -152, kNull, kNull, Size::Fixed,
     0, 0, kNull, 0, 0, 35},
    {"uniqueidentifier", 36, -11, -11, 36, "'", "'", nullptr, 2, kNull, 0, kNull, kNull, -11, kNull, kNull,
     Size::Fixed, 36, 16, kNull, 0, 0, 39},
    {"ntext", 99, -10, -10, 1073741823, "N'", "'", nullptr, 1, kNull, 0, kNull, kNull, -10, kNull, kNull,
     Size::Fixed, 1073741823, 2147483646, kNull, 0, 0, 35},
    {"nvarchar", 231, -9, -9, 4000, "N'", "'", "max length", 3, kNull, 0, kNull, kNull, -9, kNull, kNull,
     Size::Length, 0, 0, kNull, 2, 1073741823, 39},
    {"sysname", 256, -9, -9, 128, "N'", "'", nullptr, 3, kNull, 0, kNull, kNull, -9, kNull, kNull, Size::Length,
     0, 0, kNull, 2, 0, 39},
    {"nchar", 239, -8, -8, 4000, "N'", "'", "length", 3, kNull, 0, kNull, kNull, -8, kNull, kNull, Size::Length,
     0, 0, kNull, 2, 0, 47},
    {"bit", 104, -7, -7, 1, nullptr, nullptr, nullptr, 2, kNull, 0, kNull, kNull, -7, kNull, kNull, Size::Fixed,
     1, 1, kNull, 0, 0, 50},
    {"tinyint", 48, -6, -6, 3, nullptr, nullptr, nullptr, 2, 1, 0, 0, 0, -6, kNull, 10, Size::Fixed, 3, 1, 0, 0,
     0, 38},
    {"bigint", 127, -5, -5, 19, nullptr, nullptr, nullptr, 2, 0, 0, 0, 0, -5, kNull, 10, Size::Fixed, 19, 8, 0,
     0, 0, 38},
    {"image", 34, -4, -4, 2147483647, "0x", nullptr, nullptr, 0, kNull, 0, kNull, kNull, -4, kNull, kNull,
     Size::Fixed, 2147483647, 2147483647, kNull, 0, 0, 34},
    {"varbinary", 165, -3, -3, 8000, "0x", nullptr, "max length", 2, kNull, 0, kNull, kNull, -3, kNull, kNull,
     Size::Length, 0, 0, kNull, 1, 2147483647, 37},
    {"binary", 173, -2, -2, 8000, "0x", nullptr, "length", 2, kNull, 0, kNull, kNull, -2, kNull, kNull,
     Size::Length, 0, 0, kNull, 1, 0, 45},
    {"timestamp", 189, -2, -2, 8, "0x", nullptr, nullptr, 2, kNull, 0, kNull, kNull, -2, kNull, kNull,
     Size::Fixed, 8, 8, kNull, 0, 0, 45},
    {"text", 35, -1, -1, 2147483647, "'", "'", nullptr, 1, kNull, 0, kNull, kNull, -1, kNull, kNull, Size::Fixed,
     2147483647, 2147483647, kNull, 0, 0, 35},
    {"char", 175, 1, 1, 8000, "'", "'", "length", 3, kNull, 0, kNull, kNull, 1, kNull, kNull, Size::Length, 0, 0,
     kNull, 1, 0, 47},
    {"numeric", 108, 2, 2, 38, nullptr, nullptr, "precision,scale", 2, 0, 0, 0, 38, 2, kNull, 10,
     Size::Precision, 0, 0, kNull, 0, 0, 63},
    {"decimal", 106, 3, 3, 38, nullptr, nullptr, "precision,scale", 2, 0, 0, 0, 38, 3, kNull, 10,
     Size::Precision, 0, 0, kNull, 0, 0, 55},
    {"money", 60, 3, 3, 19, "$", nullptr, nullptr, 2, 0, 1, 4, 4, 3, kNull, 10, Size::Fixed, 19, 21, 4, 0, 0,
     110},
    {"smallmoney", 122, 3, 3, 10, "$", nullptr, nullptr, 2, 0, 1, 4, 4, 3, kNull, 10, Size::Fixed, 10, 12, 4, 0,
     0, 110},
    {"int", 56, 4, 4, 10, nullptr, nullptr, nullptr, 2, 0, 0, 0, 0, 4, kNull, 10, Size::Fixed, 10, 4, 0, 0, 0,
     38},
    {"smallint", 52, 5, 5, 5, nullptr, nullptr, nullptr, 2, 0, 0, 0, 0, 5, kNull, 10, Size::Fixed, 5, 2, 0, 0,
     0, 38},
    {"float", 62, 6, 6, 53, nullptr, nullptr, nullptr, 2, 0, 0, kNull, kNull, 6, kNull, 2, Size::Fixed, 15, 8,
     kNull, 0, 0, 109},
    {"real", 59, 7, 7, 24, nullptr, nullptr, nullptr, 2, 0, 0, kNull, kNull, 7, kNull, 2, Size::Fixed, 7, 4,
     kNull, 0, 0, 109},
    {"date", 40, 91, 9, 10, "'", "'", nullptr, 3, kNull, 0, kNull, kNull, 9, 1, kNull, Size::Fixed, 10, 6, kNull,
     0, 0, 0},
    {"datetime", 61, 93, 11, 23, "'", "'", nullptr, 3, kNull, 0, 3, 3, 9, 3, kNull, Size::Fixed, 23, 16, 3, 0,
     0, 111},
    {"smalldatetime", 58, 93, 11, 16, "'", "'", nullptr, 3, kNull, 0, 0, 0, 9, 3, kNull, Size::Fixed, 16, 16, 0,
     0, 0, 111},
    {"datetime2", 42, 93, 11, 27, "'", "'", "scale", 3, kNull, 0, 0, 7, 9, 3, kNull, Size::Scale, 19, 16, kNull,
     0, 0, 0},
    {"varchar", 167, 12, 12, 8000, "'", "'", "max length", 3, kNull, 0, kNull, kNull, 12, kNull, kNull,
     Size::Length, 0, 0, kNull, 1, 2147483647, 39},
};

struct ViewColumn {
  const char* name;
  bool text;
};

const ViewColumn kColumns[] = {
    {"TYPE_NAME", true},      {"user_type_id", false},     {"odbc3", false},        {"odbc2", false},
    {"PRECISION", false},     {"LITERAL_PREFIX", true},    {"LITERAL_SUFFIX", true}, {"CREATE_PARAMS", true},
    {"SEARCHABLE", false},    {"UNSIGNED_ATTRIBUTE", false}, {"MONEY", false},      {"MINIMUM_SCALE", false},
    {"MAXIMUM_SCALE", false}, {"sql_data_type3", false},   {"SQL_DATETIME_SUB", false}, {"NUM_PREC_RADIX", false},
    {"size_kind", true},      {"column_precision", false}, {"column_length", false}, {"column_scale", false},
    {"char_size", false},     {"max_precision", false},    {"legacy_type", false},   {"sort_order", false},
};

std::string text(const char* s) {
  if (!s) return "NULL";
  std::string out = "'";
  for (const char* p = s; *p; ++p) out += *p == '\'' ? std::string("''") : std::string(1, *p);
  return out + "'";
}

std::string number(int n) { return n == kNull ? "NULL" : std::to_string(n); }

std::string rowSql(const OdbcType& t, int order) {
  const std::string values[] = {
      text(t.name),         number(t.userTypeId),   number(t.odbc3),         number(t.odbc2),
      number(t.precision),  text(t.prefix),         text(t.suffix),          text(t.createParams),
      number(t.searchable), number(t.unsignedAttribute), number(t.money),    number(t.minScale),
      number(t.maxScale),   number(t.sqlDataType3), number(t.datetimeSub),   number(t.radix),
      "'" + std::string(1, static_cast<char>(t.size)) + "'", number(t.columnPrecision),
      number(t.columnLength), number(t.columnScale), number(t.charSize),     number(t.maxPrecision),
      number(t.legacyType), std::to_string(order)};
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(values); ++i) sql += (i ? ", " : "") + values[i] + " AS v" + std::to_string(i + 1);
  return sql;
}

}  // namespace

CatalogView odbcTypesView() {
  CatalogView v;
  v.sql = "SELECT * FROM (";
  int order = 0;
  for (const OdbcType& t : kTypes) {
    v.sql += (order ? " UNION ALL " : "") + rowSql(t, order);
    ++order;
  }
  v.sql += ")";
  for (const ViewColumn& c : kColumns) {
    tsql::DataType type = c.text ? types::make(TypeId::VarChar, 128) : types::make(TypeId::Int, 0);
    v.columns.push_back({c.name, types::exprType(type), true});
  }
  return v;
}

CatalogView keyColumnsView(const std::string& schema, int64_t dbid) {
  // The column's place in the key: the commas before it in ",1,3,2,".
  const std::string list = "(',' || k.colids || ',')";
  const std::string upTo = "substr(" + list + ", 1, instr(" + list + ", ',' || c.colid || ','))";
  CatalogView v;
  v.sql = "SELECT k.tableid AS v1, k.name AS v2, k.kind AS v3, c.colid AS v4, length(" + upTo +
          ") - length(replace(" + upTo + ", ',', '')) AS v5, k.id AS v6 FROM " + schema + ".keys AS k JOIN " +
          schema + ".cols AS c ON c.dbid = k.dbid AND c.id = k.tableid AND instr(" + list +
          ", ',' || c.colid || ',') > 0 WHERE k.dbid = " + std::to_string(dbid);
  const char* names[] = {"table_id", "key_name", "kind", "column_id", "key_seq", "key_id"};
  for (const char* name : names) {
    tsql::DataType type = std::string(name) == "key_name" ? types::make(TypeId::SysName, 128)
                                                          : types::make(TypeId::Int, 0);
    v.columns.push_back({name, types::exprType(type), false});
  }
  return v;
}

}  // namespace engine
