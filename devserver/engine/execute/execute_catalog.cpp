// The catalog procedures ODBC and database tools call (sp_tables, sp_columns, sp_sproc_columns,
// sp_datatype_info[_90|_100], sp_statistics, sp_pkeys, sp_fkeys, sp_special_columns,
// sp_stored_procedures, sp_server_info): each is a procedure in T-SQL over the catalog views,
// with SQL Server's parameters, result columns, their types and order, run as a stored
// procedure is (in the database the name gives, "db..sp_columns", or the current one).
// sys.spt_odbc_types and sys.spt_key_columns hold what the catalog views do not say.
//
// Foreign keys are not kept by this server, so sp_fkeys gives its columns and no rows.

#include <cctype>

#include "engine/execute/executor.h"
#include "engine/values/collation.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {
namespace {

// A column of a table or a parameter of a procedure as sp_columns and sp_sproc_columns
// describe it; `c` has syscolumns' columns, `t` is its row of sys.spt_odbc_types.
#define ODBC_COLUMN_FACTS                                                                                   \
  "CONVERT(smallint, CASE WHEN @ODBCVer >= 3 THEN t.odbc3 ELSE t.odbc2 END) AS DATA_TYPE, "                 \
  "CONVERT(sysname, t.TYPE_NAME) AS TYPE_NAME, "                                                            \
  "CONVERT(int, CASE t.size_kind WHEN 'L' THEN CASE WHEN c.length = -1 THEN t.max_precision "               \
  "ELSE c.length / t.char_size END WHEN 'P' THEN c.xprec WHEN 'S' THEN t.column_precision + "              \
  "CASE WHEN c.xscale > 0 THEN c.xscale + 1 ELSE 0 END ELSE t.column_precision END) AS [PRECISION], "        \
  "CONVERT(int, CASE t.size_kind WHEN 'L' THEN CASE WHEN c.length = -1 THEN 2147483647 ELSE c.length END " \
  "WHEN 'P' THEN c.xprec + 2 ELSE t.column_length END) AS LENGTH, "                                        \
  "CONVERT(smallint, CASE WHEN t.size_kind IN ('P', 'S') THEN c.xscale ELSE t.column_scale END) AS SCALE, " \
  "CONVERT(smallint, CASE WHEN t.NUM_PREC_RADIX IS NOT NULL THEN 10 END) AS RADIX, "                       \
  "CONVERT(smallint, c.isnullable) AS NULLABLE, "                                                           \
  "CONVERT(varchar(254), NULL) AS REMARKS, "                                                                \
  "CONVERT(nvarchar(4000), NULL) AS COLUMN_DEF, "                                                           \
  "CONVERT(smallint, CASE WHEN @ODBCVer >= 3 THEN t.sql_data_type3 ELSE t.odbc2 END) AS SQL_DATA_TYPE, "    \
  "CONVERT(smallint, CASE WHEN @ODBCVer >= 3 THEN t.SQL_DATETIME_SUB END) AS SQL_DATETIME_SUB, "            \
  "CONVERT(int, CASE WHEN t.size_kind = 'L' THEN CASE WHEN c.length = -1 THEN 2147483647 ELSE c.length END " \
  "WHEN t.TYPE_NAME IN ('text', 'ntext', 'image') THEN t.column_length END) AS CHAR_OCTET_LENGTH, "         \
  "CONVERT(int, c.colid) AS ORDINAL_POSITION, "                                                             \
  "CONVERT(varchar(254), CASE WHEN c.isnullable = 1 THEN 'YES' ELSE 'NO' END) AS IS_NULLABLE, "            \
  "CONVERT(tinyint, t.legacy_type) AS SS_DATA_TYPE "

#define ODBC_NAME_MATCH(column, parameter) \
  "(" column " LIKE ISNULL(" parameter ", '%') OR (@fUsePattern = 0 AND " column " = " parameter "))"

struct SystemProcedure {
  const char* name;
  const char* definition;
};

const SystemProcedure kProcedures[] = {
    {"sp_tables",
     "CREATE PROCEDURE sp_tables @table_name nvarchar(384) = NULL, @table_owner nvarchar(384) = NULL, "
     "@table_qualifier sysname = NULL, @table_type varchar(100) = NULL, @fUsePattern bit = 1 AS "
     "IF @table_qualifier = '%' AND ISNULL(@table_owner, '') = '' AND ISNULL(@table_name, '') = '' "
     "SELECT CONVERT(sysname, name) AS TABLE_QUALIFIER, CONVERT(sysname, NULL) AS TABLE_OWNER, "
     "CONVERT(sysname, NULL) AS TABLE_NAME, CONVERT(varchar(32), NULL) AS TABLE_TYPE, "
     "CONVERT(varchar(254), NULL) AS REMARKS FROM master.dbo.sysdatabases ORDER BY 1 "
     "ELSE IF @table_owner = '%' AND ISNULL(@table_qualifier, '') = '' AND ISNULL(@table_name, '') = '' "
     "SELECT CONVERT(sysname, NULL) AS TABLE_QUALIFIER, CONVERT(sysname, name) AS TABLE_OWNER, "
     "CONVERT(sysname, NULL) AS TABLE_NAME, CONVERT(varchar(32), NULL) AS TABLE_TYPE, "
     "CONVERT(varchar(254), NULL) AS REMARKS FROM sys.schemas ORDER BY 2 "
     "ELSE IF @table_type = '%' AND ISNULL(@table_qualifier, '') = '' AND ISNULL(@table_owner, '') = '' "
     "AND ISNULL(@table_name, '') = '' "
     "SELECT CONVERT(sysname, NULL) AS TABLE_QUALIFIER, CONVERT(sysname, NULL) AS TABLE_OWNER, "
     "CONVERT(sysname, NULL) AS TABLE_NAME, CONVERT(varchar(32), x.t) AS TABLE_TYPE, "
     "CONVERT(varchar(254), NULL) AS REMARKS FROM (SELECT 'SYSTEM TABLE' AS t UNION ALL SELECT 'TABLE' "
     "UNION ALL SELECT 'VIEW') AS x ORDER BY 4 "
     "ELSE "
     "SELECT CONVERT(sysname, db_name()) AS TABLE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "TABLE_OWNER, CONVERT(sysname, o.name) AS TABLE_NAME, CONVERT(varchar(32), CASE o.xtype WHEN 'U' "
     "THEN 'TABLE' WHEN 'S' THEN 'SYSTEM TABLE' ELSE 'VIEW' END) AS TABLE_TYPE, "
     "CONVERT(varchar(254), NULL) AS REMARKS FROM sysobjects AS o "
     "WHERE o.xtype IN ('U', 'V', 'S') AND " ODBC_NAME_MATCH("o.name", "@table_name") " AND " ODBC_NAME_MATCH(
         "schema_name(o.uid)", "@table_owner") " AND (@table_qualifier IS NULL OR db_name() LIKE @table_qualifier) "
     "AND (@table_type IS NULL OR CHARINDEX('''' + CASE o.xtype WHEN 'U' THEN 'TABLE' WHEN 'S' THEN "
     "'SYSTEM TABLE' ELSE 'VIEW' END + '''', @table_type) > 0) ORDER BY 4, 1, 2, 3"},
    {"sp_columns",
     "CREATE PROCEDURE sp_columns @table_name nvarchar(384), @table_owner nvarchar(384) = NULL, "
     "@table_qualifier sysname = NULL, @column_name nvarchar(384) = NULL, @ODBCVer int = 2, "
     "@fUsePattern bit = 1 AS "
     "SELECT CONVERT(sysname, db_name()) AS TABLE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "TABLE_OWNER, CONVERT(sysname, o.name) AS TABLE_NAME, CONVERT(sysname, c.name) AS COLUMN_NAME, " ODBC_COLUMN_FACTS
     "FROM syscolumns AS c JOIN sysobjects AS o ON o.id = c.id JOIN sys.spt_odbc_types AS t ON "
     "t.user_type_id = c.xusertype WHERE o.xtype IN ('U', 'V') AND " ODBC_NAME_MATCH(
         "o.name", "@table_name") " AND " ODBC_NAME_MATCH("schema_name(o.uid)", "@table_owner") " AND " ODBC_NAME_MATCH("c.name",
                                                                                                                "@column_name") " "
                                                                                                                                "ORDER BY 2, 3, 17"},
    // sp_sproc_columns' parameter rows come in as PARAMETERS (see procedureParameters).
    {"sp_sproc_columns",
     "CREATE PROCEDURE sp_sproc_columns @procedure_name nvarchar(390) = '%', @procedure_owner nvarchar(384) = "
     "NULL, @procedure_qualifier sysname = NULL, @column_name nvarchar(384) = NULL, @ODBCVer int = 2, "
     "@fUsePattern bit = 1 AS "
     "SELECT CONVERT(sysname, db_name()) AS PROCEDURE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "PROCEDURE_OWNER, CONVERT(nvarchar(134), o.name + ';1') AS PROCEDURE_NAME, CONVERT(sysname, c.name) AS "
     "COLUMN_NAME, CONVERT(smallint, c.column_type) AS COLUMN_TYPE, " ODBC_COLUMN_FACTS
     "FROM PARAMETERS AS c JOIN sysobjects AS o ON o.id = c.id JOIN sys.spt_odbc_types AS t ON "
     "t.user_type_id = c.xusertype WHERE " ODBC_NAME_MATCH("c.name", "@column_name") " ORDER BY 1, 2, 3, 18"},
    {"sp_datatype_info",
     "CREATE PROCEDURE sp_datatype_info @data_type int = 0, @ODBCVer tinyint = 2 AS "
     "SELECT CONVERT(sysname, TYPE_NAME) AS TYPE_NAME, CONVERT(smallint, CASE WHEN @ODBCVer >= 3 THEN odbc3 "
     "ELSE odbc2 END) AS DATA_TYPE, CONVERT(int, [PRECISION]) AS [PRECISION], CONVERT(varchar(32), "
     "LITERAL_PREFIX) AS LITERAL_PREFIX, CONVERT(varchar(32), LITERAL_SUFFIX) AS LITERAL_SUFFIX, "
     "CONVERT(varchar(32), CREATE_PARAMS) AS CREATE_PARAMS, CONVERT(smallint, CASE WHEN TYPE_NAME = "
     "'sysname' THEN 0 ELSE 1 END) AS NULLABLE, CONVERT(smallint, 0) AS CASE_SENSITIVE, CONVERT(smallint, "
     "SEARCHABLE) AS SEARCHABLE, CONVERT(smallint, UNSIGNED_ATTRIBUTE) AS UNSIGNED_ATTRIBUTE, "
     "CONVERT(smallint, MONEY) AS MONEY, CONVERT(smallint, CASE WHEN NUM_PREC_RADIX IS NOT NULL THEN 0 END) "
     "AS AUTO_INCREMENT, CONVERT(sysname, TYPE_NAME) AS LOCAL_TYPE_NAME, CONVERT(smallint, MINIMUM_SCALE) AS "
     "MINIMUM_SCALE, CONVERT(smallint, MAXIMUM_SCALE) AS MAXIMUM_SCALE, CONVERT(smallint, CASE WHEN "
     "@ODBCVer >= 3 THEN sql_data_type3 ELSE odbc2 END) AS SQL_DATA_TYPE, CONVERT(smallint, CASE WHEN "
     "@ODBCVer >= 3 THEN SQL_DATETIME_SUB END) AS SQL_DATETIME_SUB, CONVERT(int, NUM_PREC_RADIX) AS "
     "NUM_PREC_RADIX, CONVERT(smallint, NULL) AS INTERVAL_PRECISION, CONVERT(smallint, user_type_id) AS "
     "USERTYPE FROM sys.spt_odbc_types WHERE @data_type = 0 OR @data_type = CASE WHEN @ODBCVer >= 3 THEN "
     "odbc3 ELSE odbc2 END ORDER BY 2, sort_order"},
    {"sp_statistics",
     "CREATE PROCEDURE sp_statistics @table_name sysname, @table_owner sysname = NULL, @table_qualifier "
     "sysname = NULL, @index_name sysname = '%', @is_unique char(1) = 'N', @accuracy char(1) = 'Q' AS "
     "SELECT CONVERT(sysname, db_name()) AS TABLE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "TABLE_OWNER, CONVERT(sysname, o.name) AS TABLE_NAME, CONVERT(smallint, CASE WHEN k.kind IN (0, 1, 3) "
     "THEN 0 ELSE 1 END) AS NON_UNIQUE, CONVERT(sysname, o.name) AS INDEX_QUALIFIER, CONVERT(sysname, "
     "k.key_name) AS INDEX_NAME, CONVERT(smallint, 3) AS TYPE, CONVERT(smallint, k.key_seq) AS SEQ_IN_INDEX, "
     "CONVERT(sysname, c.name) AS COLUMN_NAME, CONVERT(char(1), 'A') AS COLLATION, CONVERT(int, NULL) AS "
     "CARDINALITY, CONVERT(int, NULL) AS PAGES, CONVERT(varchar(128), NULL) AS FILTER_CONDITION "
     "FROM sys.spt_key_columns AS k JOIN sysobjects AS o ON o.id = k.table_id JOIN syscolumns AS c ON c.id = "
     "k.table_id AND c.colid = k.column_id WHERE o.name = @table_name AND (@table_owner IS NULL OR "
     "schema_name(o.uid) = @table_owner) AND k.key_name LIKE @index_name AND (@is_unique <> 'Y' OR k.kind "
     "IN (0, 1, 3)) ORDER BY 4, 7, 6, 8"},
    {"sp_pkeys",
     "CREATE PROCEDURE sp_pkeys @table_name sysname, @table_owner sysname = NULL, @table_qualifier sysname = "
     "NULL AS "
     "SELECT CONVERT(sysname, db_name()) AS TABLE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "TABLE_OWNER, CONVERT(sysname, o.name) AS TABLE_NAME, CONVERT(sysname, c.name) AS COLUMN_NAME, "
     "CONVERT(smallint, k.key_seq) AS KEY_SEQ, CONVERT(sysname, k.key_name) AS PK_NAME "
     "FROM sys.spt_key_columns AS k JOIN sysobjects AS o ON o.id = k.table_id JOIN syscolumns AS c ON c.id = "
     "k.table_id AND c.colid = k.column_id WHERE k.kind = 0 AND o.name = @table_name AND (@table_owner IS "
     "NULL OR schema_name(o.uid) = @table_owner) ORDER BY 1, 2, 3, 5"},
    {"sp_fkeys",
     "CREATE PROCEDURE sp_fkeys @pktable_name sysname = NULL, @pktable_owner sysname = NULL, "
     "@pktable_qualifier sysname = NULL, @fktable_name sysname = NULL, @fktable_owner sysname = NULL, "
     "@fktable_qualifier sysname = NULL AS "
     "SELECT CONVERT(sysname, NULL) AS PKTABLE_QUALIFIER, CONVERT(sysname, NULL) AS PKTABLE_OWNER, "
     "CONVERT(sysname, NULL) AS PKTABLE_NAME, CONVERT(sysname, NULL) AS PKCOLUMN_NAME, CONVERT(sysname, NULL) "
     "AS FKTABLE_QUALIFIER, CONVERT(sysname, NULL) AS FKTABLE_OWNER, CONVERT(sysname, NULL) AS FKTABLE_NAME, "
     "CONVERT(sysname, NULL) AS FKCOLUMN_NAME, CONVERT(smallint, NULL) AS KEY_SEQ, CONVERT(smallint, NULL) AS "
     "UPDATE_RULE, CONVERT(smallint, NULL) AS DELETE_RULE, CONVERT(sysname, NULL) AS FK_NAME, "
     "CONVERT(sysname, NULL) AS PK_NAME, CONVERT(smallint, NULL) AS DEFERRABILITY WHERE 1 = 0"},
    // The best row identifier: the primary key, else the first unique key or index; no row
    // version columns (@col_type 'V') are kept.
    {"sp_special_columns",
     "CREATE PROCEDURE sp_special_columns @table_name sysname, @table_owner sysname = NULL, "
     "@table_qualifier sysname = NULL, @col_type char(1) = 'R', @scope char(1) = 'T', @nullable char(1) = "
     "'U', @ODBCVer int = 2 AS "
     "SELECT CONVERT(smallint, CASE WHEN @scope = 'C' THEN 0 ELSE 1 END) AS SCOPE, CONVERT(sysname, c.name) "
     "AS COLUMN_NAME, CONVERT(smallint, CASE WHEN @ODBCVer >= 3 THEN t.odbc3 ELSE t.odbc2 END) AS DATA_TYPE, "
     "CONVERT(sysname, t.TYPE_NAME) AS TYPE_NAME, CONVERT(int, CASE t.size_kind WHEN 'L' THEN CASE WHEN "
     "c.length = -1 THEN t.max_precision ELSE c.length / t.char_size END WHEN 'P' THEN c.xprec ELSE "
     "t.column_precision END) AS [PRECISION], CONVERT(int, CASE t.size_kind WHEN 'L' THEN c.length WHEN 'P' "
     "THEN c.xprec + 2 ELSE t.column_length END) AS LENGTH, CONVERT(smallint, CASE WHEN t.size_kind IN ('P', "
     "'S') THEN c.xscale ELSE t.column_scale END) AS SCALE, CONVERT(smallint, 1) AS PSEUDO_COLUMN "
     "FROM sys.spt_key_columns AS k JOIN sysobjects AS o ON o.id = k.table_id JOIN syscolumns AS c ON c.id = "
     "k.table_id AND c.colid = k.column_id JOIN sys.spt_odbc_types AS t ON t.user_type_id = c.xusertype "
     "WHERE @col_type = 'R' AND o.name = @table_name AND (@table_owner IS NULL OR schema_name(o.uid) = "
     "@table_owner) AND k.key_id = (SELECT TOP 1 b.key_id FROM sys.spt_key_columns AS b WHERE b.table_id = "
     "o.id AND b.kind IN (0, 1, 3) ORDER BY b.kind, b.key_id) AND (@nullable <> 'O' OR c.isnullable = 0) "
     "ORDER BY k.key_seq"},
    {"sp_stored_procedures",
     "CREATE PROCEDURE sp_stored_procedures @sp_name nvarchar(390) = NULL, @sp_owner nvarchar(384) = NULL, "
     "@sp_qualifier sysname = NULL, @fUsePattern bit = 1 AS "
     "SELECT CONVERT(sysname, db_name()) AS PROCEDURE_QUALIFIER, CONVERT(sysname, schema_name(o.uid)) AS "
     "PROCEDURE_OWNER, CONVERT(nvarchar(134), o.name + ';1') AS PROCEDURE_NAME, CONVERT(int, -1) AS "
     "NUM_INPUT_PARAMS, CONVERT(int, -1) AS NUM_OUTPUT_PARAMS, CONVERT(int, -1) AS NUM_RESULT_SETS, "
     "CONVERT(varchar(254), NULL) AS REMARKS, CONVERT(smallint, CASE o.xtype WHEN 'P' THEN 2 ELSE 3 END) AS "
     "PROCEDURE_TYPE FROM sysobjects AS o WHERE o.xtype IN ('P', 'FN', 'IF', 'TF') AND " ODBC_NAME_MATCH(
         "o.name", "@sp_name") " AND " ODBC_NAME_MATCH("schema_name(o.uid)", "@sp_owner") " ORDER BY 1, 2, 3"},
    {"sp_server_info",
     "CREATE PROCEDURE sp_server_info @attribute_id int = NULL AS "
     "SELECT CONVERT(int, x.id) AS ATTRIBUTE_ID, CONVERT(sysname, x.name) AS ATTRIBUTE_NAME, "
     "CONVERT(varchar(255), x.value) AS ATTRIBUTE_VALUE FROM (SELECT 1 AS id, 'DBMS_NAME' AS name, "
     "'Microsoft SQL Server' AS value UNION ALL SELECT 2, 'DBMS_VER', @@VERSION UNION ALL SELECT 10, "
     "'OWNER_TERM', 'owner' UNION ALL SELECT 11, 'TABLE_TERM', 'table' UNION ALL SELECT 12, "
     "'MAX_OWNER_NAME_LENGTH', '128' UNION ALL SELECT 13, 'TABLE_LENGTH', '128' UNION ALL SELECT 14, "
     "'MAX_QUAL_LENGTH', '128' UNION ALL SELECT 15, 'COLUMN_LENGTH', '128' UNION ALL SELECT 16, "
     "'IDENTIFIER_CASE', 'MIXED' UNION ALL SELECT 17, 'TX_ISOLATION', '2' UNION ALL SELECT 18, "
     "'COLLATION_SEQ', 'charset=cp936 collation=Chinese_PRC_CI_AS' UNION ALL SELECT 19, "
     "'SAVEPOINT_SUPPORT', 'Y' UNION ALL SELECT 20, 'MULTI_RESULT_SETS', 'Y' UNION ALL SELECT 22, "
     "'ACCESSIBLE_TABLES', 'Y' UNION ALL SELECT 100, 'USERID_LENGTH', '128' UNION ALL SELECT 101, "
     "'QUALIFIER_TERM', 'database' UNION ALL SELECT 102, 'NAMED_TRANSACTIONS', 'Y' UNION ALL SELECT 103, "
     "'SPROC_AS_LANGUAGE', 'Y' UNION ALL SELECT 104, 'ACCESSIBLE_SPROC', 'Y' UNION ALL SELECT 105, "
     "'MAX_INDEX_COLS', '16' UNION ALL SELECT 106, 'RENAME_TABLE', 'Y' UNION ALL SELECT 107, "
     "'RENAME_COLUMN', 'Y' UNION ALL SELECT 108, 'DROP_COLUMN', 'Y' UNION ALL SELECT 109, "
     "'INCREASE_COLUMN_LENGTH', 'Y' UNION ALL SELECT 110, 'DDL_IN_TRANSACTION', 'Y' UNION ALL SELECT 111, "
     "'DESCENDING_INDEXES', 'Y' UNION ALL SELECT 112, 'SP_RENAME', 'Y' UNION ALL SELECT 113, "
     "'REMOTE_SPROC', 'N' UNION ALL SELECT 500, 'SYS_SPROC_VERSION', '15.00.2000') AS x "
     "WHERE @attribute_id IS NULL OR x.id = @attribute_id ORDER BY 1"},
};

#undef ODBC_COLUMN_FACTS
#undef ODBC_NAME_MATCH

const SystemProcedure* findSystemProcedure(std::string_view bare) {
  std::string_view name = bare;
  // sp_datatype_info_90 and _100 give the same rows here: every type is known to every client.
  if (name == "sp_datatype_info_90" || name == "sp_datatype_info_100") name = "sp_datatype_info";
  // sp_tableswc is sp_tables for a qualifier with wildcards; the qualifier is matched as a
  // pattern against the current database only.
  if (name == "sp_tableswc") name = "sp_tables";
  for (const SystemProcedure& p : kProcedures)
    if (name == p.name) return &p;
  return nullptr;
}

std::string literal(const std::string& text) {
  std::string out = "N'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool isCatalogProcedure(std::string_view bare) { return findSystemProcedure(bare) != nullptr; }

// A procedure's parameters as rows with syscolumns' columns, and its return value first
// (COLUMN_TYPE 5); input parameters are 1, OUTPUT ones 2.
std::string Executor::procedureParameters(const ObjectMeta& procedure) {
  std::string sql = "(SELECT " + std::to_string(procedure.id) +
                    " AS id, N'@RETURN_VALUE' AS name, 0 AS colid, 56 AS xusertype, 4 AS length, 10 AS xprec, "
                    "0 AS xscale, 0 AS isnullable, 5 AS column_type";
  auto parsed = parseModule(procedure);
  auto* batch = std::get_if<tsql::Batch>(&parsed);
  const tsql::CreateModuleStmt* module =
      batch && batch->statements.size() == 1 ? batch->statements[0]->as<tsql::CreateModuleStmt>() : nullptr;
  int colid = 0;
  for (size_t i = 0; module && i < module->parameters.size(); ++i) {
    const tsql::ModuleParameter& p = module->parameters[i];
    tsql::DataType type = types::declared(p.type);
    sql += " UNION ALL SELECT " + std::to_string(procedure.id) + ", " + literal(p.name) + ", " +
           std::to_string(++colid) + ", " + std::to_string(types::xusertype(type.id)) + ", " +
           std::to_string(types::storedLength(type)) + ", " + std::to_string(types::xprec(type)) + ", " +
           std::to_string(types::xscale(type)) + ", 1, " + (p.output ? "2" : "1");
  }
  return sql + ")";
}

// Runs `bare` as the system procedure of that name; false when there is none.
bool Executor::runSystemProcedure(const std::string& bare, const tsql::ExecProcStmt& call) {
  const SystemProcedure* procedure = findSystemProcedure(bare);
  if (!procedure) return false;
  Translator tr = translator();
  ObjectMeta meta;
  meta.name = bare;
  meta.xtype = "P";
  meta.dbid = tr.databaseOf(call.procedure);
  meta.definition = procedure->definition;
  if (std::string(procedure->name) == "sp_sproc_columns") {
    // The parameters of the procedures the name matches, by the first argument or @procedure_name.
    std::string pattern = "%";
    for (size_t i = 0; i < call.args.size(); ++i) {
      if ((i == 0 && call.args[i].name.empty()) || compareCi(call.args[i].name, "@procedure_name") == 0) {
        tsql::DataType type;
        Cell v = scalar(*call.args[i].value, &type);
        if (v.kind != Cell::Kind::Null) pattern = toText(v, type);
      }
    }
    std::string rows;
    for (const ObjectMeta& p : session_.catalog->objectsOfKind(meta.dbid, "P")) {
      if (!likeMatch(p.name, pattern) && !likeMatch(p.name + ";1", pattern)) continue;
      rows += (rows.empty() ? "" : " UNION ALL ") + std::string("SELECT * FROM ") + procedureParameters(p) + " AS p";
    }
    if (rows.empty()) rows = "SELECT 0 AS id, N'' AS name, 0 AS colid, 0 AS xusertype, 0 AS length, 0 AS xprec, "
                             "0 AS xscale, 0 AS isnullable, 0 AS column_type WHERE 1 = 0";
    std::string& text = meta.definition;
    text.replace(text.find("PARAMETERS"), 10, "(" + rows + ")");
  }
  runProcedure(meta, call);
  return true;
}

}  // namespace engine
