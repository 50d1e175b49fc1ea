// Catalog view definitions; see catalog_views.h. Columns that the engine has no notion of
// (statistics, replication, triggers, file groups) report SQL Server's values for a plain user
// table in a plain database: 0, OFF, ONLINE, SIMPLE, the PRIMARY file group.

#include "engine/catalog/catalog_views.h"

#include <span>

#include "engine/catalog/catalog.h"
#include "engine/values/collation.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;

struct Def {
  const char* name;
  TypeId type;
  int length;
  const char* sql;  // over the catalog table aliased x
  bool nullable;
};

const Def kSysobjects[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"id", TypeId::Int, 0, "x.id", false},
    {"xtype", TypeId::Char, 2, "x.xtype", false},
    {"uid", TypeId::SmallInt, 0, "x.uid", true},
    {"info", TypeId::SmallInt, 0, "0", true},
    {"status", TypeId::Int, 0, "0", true},
    {"base_schema_ver", TypeId::Int, 0, "0", true},
    {"replinfo", TypeId::Int, 0, "0", true},
    {"parent_obj", TypeId::Int, 0, "x.parent_obj", false},
    {"crdate", TypeId::DateTime, 0, "x.crdate", false},
    {"ftcatid", TypeId::SmallInt, 0, "0", true},
    {"schema_ver", TypeId::Int, 0, "0", true},
    {"stats_schema_ver", TypeId::Int, 0, "0", true},
    {"type", TypeId::Char, 2, "x.xtype", true},
    {"userstat", TypeId::SmallInt, 0, "1", true},
    {"sysstat", TypeId::SmallInt, 0, "3", true},
    {"indexdel", TypeId::SmallInt, 0, "0", true},
    {"refdate", TypeId::DateTime, 0, "x.crdate", false},
    {"version", TypeId::Int, 0, "0", true},
    {"deltrig", TypeId::Int, 0, "0", true},
    {"instrig", TypeId::Int, 0, "0", true},
    {"updtrig", TypeId::Int, 0, "0", true},
    {"seltrig", TypeId::Int, 0, "0", true},
    {"category", TypeId::Int, 0, "0", true},
    {"cache", TypeId::SmallInt, 0, "0", true},
};

const Def kSyscolumns[] = {
    {"name", TypeId::SysName, 128, "x.name", true},
    {"id", TypeId::Int, 0, "x.id", false},
    {"xtype", TypeId::TinyInt, 0, "x.xtype", false},
    {"typestat", TypeId::TinyInt, 0, "0", true},
    {"xusertype", TypeId::SmallInt, 0, "x.xusertype", true},
    {"length", TypeId::SmallInt, 0, "x.length", false},
    {"xprec", TypeId::TinyInt, 0, "x.xprec", false},
    {"xscale", TypeId::TinyInt, 0, "x.xscale", false},
    {"colid", TypeId::SmallInt, 0, "x.colid", true},
    {"xoffset", TypeId::SmallInt, 0, "0", true},
    {"bitpos", TypeId::TinyInt, 0, "0", true},
    {"reserved", TypeId::TinyInt, 0, "0", true},
    {"colstat", TypeId::SmallInt, 0, "0", true},
    {"cdefault", TypeId::Int, 0, "0", false},
    {"domain", TypeId::Int, 0, "0", false},
    {"number", TypeId::SmallInt, 0, "0", true},
    {"colorder", TypeId::SmallInt, 0, "x.colid", true},
    {"offset", TypeId::SmallInt, 0, "0", true},
    {"status", TypeId::TinyInt, 0, "CASE WHEN x.isnullable THEN 8 ELSE 0 END", true},
    {"type", TypeId::TinyInt, 0, "x.xtype", true},
    {"usertype", TypeId::SmallInt, 0, "0", true},
    {"prec", TypeId::SmallInt, 0, "x.prec", true},
    {"scale", TypeId::Int, 0, "x.scale", true},
    {"iscomputed", TypeId::Int, 0, "0", true},
    {"isoutparam", TypeId::Int, 0, "0", true},
    {"isnullable", TypeId::Int, 0, "x.isnullable", true},
    {"collation", TypeId::SysName, 128,
     "CASE WHEN x.xtype IN (35, 99, 167, 175, 231, 239) THEN 'Chinese_PRC_CI_AS' END", true},
};

// A table's keys and indexes as sysindexes lists them (x over the keys table): numbered from 1
// in the order they were made; status 2 marks a unique one, 2048 a primary key and 4096 a
// unique constraint. No rows for heaps or statistics.
constexpr const char* kIndexNumber =
    "(SELECT count(*) FROM KEYS AS k WHERE k.dbid = x.dbid AND k.tableid = x.tableid AND k.id <= x.id)";
const Def kSysindexes[] = {
    {"id", TypeId::Int, 0, "x.tableid", false},
    {"indid", TypeId::SmallInt, 0, kIndexNumber, true},
    {"name", TypeId::SysName, 128, "x.name", true},
    {"status", TypeId::Int, 0, "CASE x.kind WHEN 0 THEN 2050 WHEN 1 THEN 4098 WHEN 3 THEN 2 ELSE 0 END", true},
    {"keycnt", TypeId::SmallInt, 0, "json_array_length('[' || x.colids || ']')", true},
};

// One row per key column (j over the key's column list), keyno from 1.
const Def kSysindexkeys[] = {
    {"id", TypeId::Int, 0, "x.tableid", false},
    {"indid", TypeId::SmallInt, 0, kIndexNumber, true},
    {"colid", TypeId::SmallInt, 0, "j.value", true},
    {"keyno", TypeId::SmallInt, 0, "j.key + 1", true},
};

const Def kSysdatabases[] = {
    {"name", TypeId::SysName, 128, "x.name", true},
    {"dbid", TypeId::SmallInt, 0, "x.dbid", true},
    {"sid", TypeId::VarBinary, 85, "x'01'", true},
    {"mode", TypeId::SmallInt, 0, "0", true},
    {"status", TypeId::Int, 0, "65544", true},
    {"status2", TypeId::Int, 0, "1090519040", true},
    {"crdate", TypeId::DateTime, 0, "x.crdate", false},
    {"reserved", TypeId::DateTime, 0, "'1900-01-01 00:00:00.000'", false},
    {"category", TypeId::Int, 0, "0", true},
    {"cmptlevel", TypeId::TinyInt, 0, "100", false},
    {"filename", TypeId::NVarChar, 260, "NULL", true},
    {"version", TypeId::SmallInt, 0, "661", true},
};

// The system types as sys.types lists them: name, system_type_id, user_type_id, max_length,
// precision, scale, collatable. sysname is nvarchar(128) under its own user type id.
struct SystemType {
  const char* name;
  int systemTypeId;
  int userTypeId;
  int maxLength;  // bytes; -1 for xml
  int precision;
  int scale;
  bool collatable;
  int usertype;  // systypes.usertype: the type's number before user types had ids of their own
  int tdsType;   // systypes.type
};

const SystemType kSystemTypes[] = {
    {"image", 34, 34, 16, 0, 0, false, 20, 34},          {"text", 35, 35, 16, 0, 0, true, 19, 35},
    {"uniqueidentifier", 36, 36, 16, 0, 0, false, 0, 36}, {"date", 40, 40, 3, 10, 0, false, 0, 40},
    {"time", 41, 41, 5, 16, 7, false, 0, 41},           {"datetime2", 42, 42, 8, 27, 7, false, 0, 42},
    {"datetimeoffset", 43, 43, 10, 34, 7, false, 0, 43}, {"tinyint", 48, 48, 1, 3, 0, false, 5, 48},
    {"smallint", 52, 52, 2, 5, 0, false, 6, 52},        {"int", 56, 56, 4, 10, 0, false, 7, 56},
    {"smalldatetime", 58, 58, 4, 16, 0, false, 22, 58},  {"real", 59, 59, 4, 24, 0, false, 23, 59},
    {"money", 60, 60, 8, 19, 4, false, 11, 60},          {"datetime", 61, 61, 8, 23, 3, false, 12, 61},
    {"float", 62, 62, 8, 53, 0, false, 8, 62},          {"sql_variant", 98, 98, 8016, 0, 0, false, 0, 39},
    {"ntext", 99, 99, 16, 0, 0, true, 0, 99},           {"bit", 104, 104, 1, 1, 0, false, 16, 50},
    {"decimal", 106, 106, 17, 38, 38, false, 24, 55},    {"numeric", 108, 108, 17, 38, 38, false, 10, 63},
    {"smallmoney", 122, 122, 4, 10, 4, false, 21, 122},   {"bigint", 127, 127, 8, 19, 0, false, 0, 63},
    {"varbinary", 165, 165, 8000, 0, 0, false, 4, 37},  {"varchar", 167, 167, 8000, 0, 0, true, 2, 39},
    {"binary", 173, 173, 8000, 0, 0, false, 3, 45},     {"char", 175, 175, 8000, 0, 0, true, 1, 47},
    {"timestamp", 189, 189, 8, 0, 0, false, 80, 45},     {"nvarchar", 231, 231, 8000, 0, 0, true, 0, 39},
    {"nchar", 239, 239, 8000, 0, 0, true, 0, 47},       {"xml", 241, 241, -1, 0, 0, false, 0, 35},
    {"sysname", 231, 256, 256, 0, 0, true, 18, 39},
};

std::string quoted(const char* s) { return std::string("'") + s + "'"; }

std::string systemTypesSql() {
  std::string sql;
  for (const SystemType& t : kSystemTypes) {
    sql += sql.empty() ? "SELECT " : " UNION ALL SELECT ";
    sql += quoted(t.name) + " AS name, " + std::to_string(t.systemTypeId) + " AS sid, " +
           std::to_string(t.userTypeId) + " AS uid, " + std::to_string(t.maxLength) + " AS len, " +
           std::to_string(t.precision) + " AS prec, " + std::to_string(t.scale) + " AS scale, " +
           (t.collatable ? "'Chinese_PRC_CI_AS'" : "NULL") + " AS coll, " + std::to_string(t.usertype) +
           " AS usertype, " + std::to_string(t.tdsType) + " AS tdstype";
  }
  return sql;
}

// The base type's name for a syscolumns xtype (sysname columns report nvarchar).
std::string typeNameSql(const std::string& xtype) {
  std::string sql = "CASE " + xtype;
  for (const SystemType& t : kSystemTypes) {
    if (t.systemTypeId == t.userTypeId)
      sql += " WHEN " + std::to_string(t.systemTypeId) + " THEN " + quoted(t.name);
  }
  return sql + " END";
}

// sys.objects' type_desc for each xtype the engine stores.
constexpr const char* kTypeDesc =
    "CASE trim(x.xtype) WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' "
    "WHEN 'P' THEN 'SQL_STORED_PROCEDURE' WHEN 'FN' THEN 'SQL_SCALAR_FUNCTION' "
    "WHEN 'IF' THEN 'SQL_INLINE_TABLE_VALUED_FUNCTION' WHEN 'TF' THEN 'SQL_TABLE_VALUED_FUNCTION' "
    "WHEN 'TR' THEN 'SQL_TRIGGER' WHEN 'PK' THEN 'PRIMARY_KEY_CONSTRAINT' "
    "WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' WHEN 'D' THEN 'DEFAULT_CONSTRAINT' "
    "WHEN 'C' THEN 'CHECK_CONSTRAINT' WHEN 'F' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'SQ' THEN 'SERVICE_QUEUE' END";

// sys.services over the services (type SV, outside every schema), whose definition opens with
// their queue's id.
const Def kSysServices[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"service_id", TypeId::Int, 0, "x.id", false},
    {"principal_id", TypeId::Int, 0, "1", true},
    {"service_queue_id", TypeId::Int, 0, "CAST(x.definition AS INTEGER)", false},
};

const Def kSysDatabases[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"database_id", TypeId::Int, 0, "x.dbid", false},
    {"source_database_id", TypeId::Int, 0, "NULL", true},
    {"owner_sid", TypeId::VarBinary, 85, "x'01'", true},
    {"create_date", TypeId::DateTime, 0, "x.crdate", false},
    {"compatibility_level", TypeId::TinyInt, 0, "100", false},
    {"collation_name", TypeId::SysName, 128, "'Chinese_PRC_CI_AS'", true},
    {"user_access", TypeId::TinyInt, 0, "0", true},
    {"user_access_desc", TypeId::NVarChar, 60, "'MULTI_USER'", true},
    {"is_read_only", TypeId::Bit, 0, "0", true},
    {"is_auto_close_on", TypeId::Bit, 0, "0", false},
    {"is_auto_shrink_on", TypeId::Bit, 0, "0", true},
    {"state", TypeId::TinyInt, 0, "0", true},
    {"state_desc", TypeId::NVarChar, 60, "'ONLINE'", true},
    {"is_in_standby", TypeId::Bit, 0, "0", true},
    {"snapshot_isolation_state", TypeId::TinyInt, 0, "0", true},
    {"snapshot_isolation_state_desc", TypeId::NVarChar, 60, "'OFF'", true},
    {"is_read_committed_snapshot_on", TypeId::Bit, 0, "0", true},
    {"recovery_model", TypeId::TinyInt, 0, "3", true},
    {"recovery_model_desc", TypeId::NVarChar, 60, "'SIMPLE'", true},
    {"page_verify_option", TypeId::TinyInt, 0, "2", true},
    {"page_verify_option_desc", TypeId::NVarChar, 60, "'CHECKSUM'", true},
    {"is_ansi_nulls_on", TypeId::Bit, 0, "0", true},
    {"is_ansi_padding_on", TypeId::Bit, 0, "0", true},
    {"is_quoted_identifier_on", TypeId::Bit, 0, "0", true},
    {"is_trustworthy_on", TypeId::Bit, 0, "CASE WHEN x.dbid = 4 THEN 1 ELSE 0 END", true},
    {"is_broker_enabled", TypeId::Bit, 0, "0", false},
    {"containment", TypeId::TinyInt, 0, "0", true},
    {"containment_desc", TypeId::NVarChar, 60, "'NONE'", true},
};

const Def kSysSchemas[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"schema_id", TypeId::Int, 0, "x.id", false},
    {"principal_id", TypeId::Int, 0, "1", true},
};

// sys.xml_schema_collections over the database's collections and the built-in `sys` (id 1),
// which holds the schemas of the XML namespaces every database knows.
const Def kSysXmlSchemaCollections[] = {
    {"xml_collection_id", TypeId::Int, 0, "x.id", false},
    {"schema_id", TypeId::Int, 0, "x.uid", false},
    {"principal_id", TypeId::Int, 0, "NULL", true},
    {"name", TypeId::SysName, 128, "x.name", false},
    {"create_date", TypeId::DateTime, 0, "x.crdate", false},
    {"modify_date", TypeId::DateTime, 0, "x.crdate", false},
};

std::string xmlSchemaCollectionsSql(const std::string& schema, const std::string& db) {
  return "(SELECT 1 AS id, 4 AS uid, 'sys' AS name, '2003-04-08 09:10:19.630' AS crdate UNION ALL SELECT id, uid, "
         "name, crdate FROM " + schema + ".xml_collections WHERE dbid = " + db + ") AS x";
}

// The columns sys.objects and sys.tables share, in their order.
const Def kSysObjects[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"object_id", TypeId::Int, 0, "x.id", false},
    {"principal_id", TypeId::Int, 0, "NULL", true},
    {"schema_id", TypeId::Int, 0, "x.uid", false},
    {"parent_object_id", TypeId::Int, 0, "x.parent_obj", false},
    {"type", TypeId::Char, 2, "x.xtype", true},
    {"type_desc", TypeId::NVarChar, 60, kTypeDesc, true},
    {"create_date", TypeId::DateTime, 0, "x.crdate", false},
    {"modify_date", TypeId::DateTime, 0, "x.crdate", false},
    {"is_ms_shipped", TypeId::Bit, 0, "SHIPPED", false},
    {"is_published", TypeId::Bit, 0, "0", false},
    {"is_schema_published", TypeId::Bit, 0, "0", false},
};

// What sys.tables has beyond sys.objects.
const Def kSysTablesOwn[] = {
    {"lob_data_space_id", TypeId::Int, 0, "0", false},
    {"filestream_data_space_id", TypeId::Int, 0, "NULL", true},
    {"max_column_id_used", TypeId::Int, 0,
     "(SELECT coalesce(max(c.colid), 0) FROM COLS AS c WHERE c.dbid = x.dbid AND c.id = x.id)", false},
    {"lock_on_bulk_load", TypeId::Bit, 0, "0", false},
    {"uses_ansi_nulls", TypeId::Bit, 0, "1", true},
    {"is_replicated", TypeId::Bit, 0, "0", true},
    {"has_replication_filter", TypeId::Bit, 0, "0", true},
    {"is_merge_published", TypeId::Bit, 0, "0", true},
    {"is_sync_tran_subscribed", TypeId::Bit, 0, "0", true},
    {"text_in_row_limit", TypeId::Int, 0, "0", true},
    {"large_value_types_out_of_row", TypeId::Bit, 0, "0", true},
    {"is_tracked_by_cdc", TypeId::Bit, 0, "0", true},
    {"lock_escalation", TypeId::TinyInt, 0, "0", true},
    {"lock_escalation_desc", TypeId::NVarChar, 60, "'TABLE'", true},
    {"is_filetable", TypeId::Bit, 0, "0", true},
    {"temporal_type", TypeId::TinyInt, 0, "0", true},
    {"temporal_type_desc", TypeId::NVarChar, 60, "'NON_TEMPORAL_TABLE'", true},
};

// A view's, procedure's, function's or trigger's text and the options it was made under.
const Def kSysSqlModules[] = {
    {"object_id", TypeId::Int, 0, "x.id", false},
    {"definition", TypeId::NVarChar, -1, "x.definition", true},
    {"uses_ansi_nulls", TypeId::Bit, 0, "1", true},
    {"uses_quoted_identifier", TypeId::Bit, 0, "x.quoted_ident", true},
    {"is_schema_bound", TypeId::Bit, 0, "0", true},
    {"uses_database_collation", TypeId::Bit, 0, "0", true},
    {"is_recompiled", TypeId::Bit, 0, "0", true},
    {"null_on_null_input", TypeId::Bit, 0, "0", true},
    {"execute_as_principal_id", TypeId::Int, 0, "NULL", true},
    {"uses_native_compilation", TypeId::Bit, 0, "0", true},
};

const Def kSysColumns[] = {
    {"object_id", TypeId::Int, 0, "x.id", false},
    {"name", TypeId::SysName, 128, "x.name", true},
    {"column_id", TypeId::Int, 0, "x.colid", false},
    {"system_type_id", TypeId::TinyInt, 0, "x.xtype", false},
    {"user_type_id", TypeId::Int, 0, "x.xusertype", false},
    {"max_length", TypeId::SmallInt, 0, "x.length", false},
    {"precision", TypeId::TinyInt, 0, "x.xprec", false},
    {"scale", TypeId::TinyInt, 0, "x.xscale", false},
    {"collation_name", TypeId::SysName, 128,
     "CASE WHEN x.xtype IN (35, 99, 167, 175, 231, 239) THEN 'Chinese_PRC_CI_AS' END", true},
    {"is_nullable", TypeId::Bit, 0, "x.isnullable", true},
    {"is_ansi_padded", TypeId::Bit, 0,
     "CASE WHEN x.xtype IN (165, 167, 173, 175, 231, 239) AND x.trimmed = 0 THEN 1 ELSE 0 END",
     false},
    {"is_rowguidcol", TypeId::Bit, 0, "0", false},
    {"is_identity", TypeId::Bit, 0, "0", false},
    {"is_computed", TypeId::Bit, 0, "0", false},
    {"is_filestream", TypeId::Bit, 0, "0", false},
    {"is_replicated", TypeId::Bit, 0, "0", true},
    {"is_non_sql_subscribed", TypeId::Bit, 0, "0", true},
    {"is_merge_published", TypeId::Bit, 0, "0", true},
    {"is_dts_replicated", TypeId::Bit, 0, "0", true},
    {"is_xml_document", TypeId::Bit, 0, "0", false},
    {"xml_collection_id", TypeId::Int, 0, "0", false},
    {"default_object_id", TypeId::Int, 0, "0", false},
    {"rule_object_id", TypeId::Int, 0, "0", false},
    {"is_sparse", TypeId::Bit, 0, "0", true},
    {"is_column_set", TypeId::Bit, 0, "0", true},
};

const Def kSysTypes[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"system_type_id", TypeId::TinyInt, 0, "x.sid", false},
    {"user_type_id", TypeId::Int, 0, "x.uid", false},
    {"schema_id", TypeId::Int, 0, "4", false},
    {"principal_id", TypeId::Int, 0, "NULL", true},
    {"max_length", TypeId::SmallInt, 0, "x.len", false},
    {"precision", TypeId::TinyInt, 0, "x.prec", false},
    {"scale", TypeId::TinyInt, 0, "x.scale", false},
    {"collation_name", TypeId::SysName, 128, "x.coll", true},
    {"is_nullable", TypeId::Bit, 0, "CASE WHEN x.uid = 256 THEN 0 ELSE 1 END", true},
    {"is_user_defined", TypeId::Bit, 0, "0", false},
    {"is_assembly_type", TypeId::Bit, 0, "0", false},
    {"default_object_id", TypeId::Int, 0, "0", false},
    {"rule_object_id", TypeId::Int, 0, "0", false},
    {"is_table_type", TypeId::Bit, 0, "0", false},
};

// systypes over the same rows as sys.types; `type` is the type's code in the TDS of SQL Server 7.
const Def kSystypes[] = {
    {"name", TypeId::SysName, 128, "x.name", false},
    {"xtype", TypeId::TinyInt, 0, "x.sid", false},
    {"status", TypeId::TinyInt, 0, "0", true},
    {"xusertype", TypeId::SmallInt, 0, "x.uid", true},
    {"length", TypeId::SmallInt, 0, "x.len", false},
    {"xprec", TypeId::TinyInt, 0, "x.prec", false},
    {"xscale", TypeId::TinyInt, 0, "x.scale", false},
    {"tdefault", TypeId::Int, 0, "0", false},
    {"domain", TypeId::Int, 0, "0", false},
    {"uid", TypeId::SmallInt, 0, "4", true},
    {"reserved", TypeId::SmallInt, 0, "0", true},
    {"collationid", TypeId::Int, 0, "CASE WHEN x.coll IS NULL THEN NULL ELSE 53284 END", true},
    {"usertype", TypeId::SmallInt, 0, "x.usertype", true},
    {"variable", TypeId::Bit, 0, "CASE WHEN x.sid IN (165, 167, 231) THEN 1 ELSE 0 END", false},
    {"allownulls", TypeId::Bit, 0, "CASE WHEN x.uid = 256 THEN 0 ELSE 1 END", true},
    {"type", TypeId::TinyInt, 0, "x.tdstype", false},
    {"printfmt", TypeId::VarChar, 255, "NULL", true},
    {"prec", TypeId::SmallInt, 0, "CASE WHEN x.prec > 0 THEN x.prec ELSE x.len END", true},
    {"scale", TypeId::TinyInt, 0, "CASE WHEN x.sid IN (106, 108, 60, 122, 61, 41, 42, 43) THEN x.scale END", true},
    {"collation", TypeId::SysName, 128, "x.coll", true},
};

// The database's principals: the fixed users and schemas' owners SQL Server makes in every
// database, and the public role.
const Def kSysusers[] = {
    {"uid", TypeId::SmallInt, 0, "x.uid", true},
    {"status", TypeId::SmallInt, 0, "CASE WHEN x.uid = 0 THEN 0 ELSE 2 END", true},
    {"name", TypeId::SysName, 128, "x.name", false},
    {"sid", TypeId::VarBinary, 85, "CASE WHEN x.uid = 1 THEN x'01' END", true},
    {"roles", TypeId::VarBinary, 2048, "NULL", true},
    {"createdate", TypeId::DateTime, 0, "'2003-04-08 09:10:19.630'", false},
    {"updatedate", TypeId::DateTime, 0, "'2003-04-08 09:10:19.630'", false},
    {"altuid", TypeId::SmallInt, 0, "NULL", true},
    {"password", TypeId::VarBinary, 256, "NULL", true},
    {"gid", TypeId::SmallInt, 0, "0", true},
    {"environ", TypeId::VarChar, 255, "NULL", true},
    {"hasdbaccess", TypeId::Int, 0, "CASE WHEN x.uid = 1 THEN 1 ELSE 0 END", true},
    {"islogin", TypeId::Int, 0, "CASE WHEN x.uid = 1 THEN 1 ELSE 0 END", true},
    {"isntname", TypeId::Int, 0, "0", true},
    {"isntgroup", TypeId::Int, 0, "0", true},
    {"isntuser", TypeId::Int, 0, "0", true},
    {"issqluser", TypeId::Int, 0, "CASE WHEN x.uid = 0 THEN 0 ELSE 1 END", true},
    {"isaliased", TypeId::Int, 0, "0", true},
    {"issqlrole", TypeId::Int, 0, "CASE WHEN x.uid = 0 THEN 1 ELSE 0 END", true},
    {"isapprole", TypeId::Int, 0, "0", true},
};

constexpr const char* kPrincipalsSql =
    "SELECT 0 AS uid, 'public' AS name UNION ALL SELECT 1, 'dbo' UNION ALL SELECT 2, 'guest' "
    "UNION ALL SELECT 3, 'INFORMATION_SCHEMA' UNION ALL SELECT 4, 'sys'";

const Def kInfoTables[] = {
    {"TABLE_CATALOG", TypeId::NVarChar, 128, "DBNAME", true},
    {"TABLE_SCHEMA", TypeId::NVarChar, 128, "SCHEMANAME", true},
    {"TABLE_NAME", TypeId::SysName, 128, "x.name", false},
    {"TABLE_TYPE", TypeId::VarChar, 10, "CASE trim(x.xtype) WHEN 'V' THEN 'VIEW' ELSE 'BASE TABLE' END", true},
};

// Character lengths from the stored byte length: n-types hold two bytes a character.
const Def kInfoColumns[] = {
    {"TABLE_CATALOG", TypeId::NVarChar, 128, "DBNAME", true},
    {"TABLE_SCHEMA", TypeId::NVarChar, 128, "SCHEMANAME", true},
    {"TABLE_NAME", TypeId::SysName, 128, "o.name", false},
    {"COLUMN_NAME", TypeId::SysName, 128, "x.name", true},
    {"ORDINAL_POSITION", TypeId::Int, 0, "x.colid", true},
    {"COLUMN_DEFAULT", TypeId::NVarChar, 4000, "NULL", true},
    {"IS_NULLABLE", TypeId::VarChar, 3, "CASE WHEN x.isnullable THEN 'YES' ELSE 'NO' END", true},
    {"DATA_TYPE", TypeId::NVarChar, 128, "TYPENAME", true},
    {"CHARACTER_MAXIMUM_LENGTH", TypeId::Int, 0,
     "CASE WHEN x.xtype = 35 THEN 2147483647 WHEN x.xtype = 99 THEN 1073741823 WHEN x.xtype = 34 THEN "
     "2147483647 WHEN x.length = -1 AND x.xtype IN (165, 167, 231) THEN -1 WHEN x.xtype IN (231, 239) "
     "THEN x.length / 2 WHEN x.xtype IN (165, 167, 173, 175) THEN x.length END",
     true},
    {"CHARACTER_OCTET_LENGTH", TypeId::Int, 0,
     "CASE WHEN x.xtype IN (34, 35) THEN 2147483647 WHEN x.xtype = 99 THEN 2147483646 WHEN x.xtype IN "
     "(165, 167, 173, 175, 231, 239) THEN x.length END",
     true},
    {"NUMERIC_PRECISION", TypeId::TinyInt, 0,
     "CASE WHEN x.xtype IN (48, 52, 56, 127, 59, 62, 106, 108, 60, 122) THEN x.xprec END", true},
    {"NUMERIC_PRECISION_RADIX", TypeId::SmallInt, 0,
     "CASE WHEN x.xtype IN (59, 62) THEN 2 WHEN x.xtype IN (48, 52, 56, 127, 106, 108, 60, 122) THEN 10 END",
     true},
    {"NUMERIC_SCALE", TypeId::Int, 0,
     "CASE WHEN x.xtype IN (48, 52, 56, 127, 106, 108, 60, 122) THEN x.xscale END", true},
    {"DATETIME_PRECISION", TypeId::SmallInt, 0,
     "CASE WHEN x.xtype = 61 THEN 3 WHEN x.xtype IN (58, 40) THEN 0 WHEN x.xtype IN (41, 42, 43) THEN "
     "x.xscale END",
     true},
    {"CHARACTER_SET_CATALOG", TypeId::SysName, 128, "NULL", true},
    {"CHARACTER_SET_SCHEMA", TypeId::SysName, 128, "NULL", true},
    {"CHARACTER_SET_NAME", TypeId::SysName, 128,
     "CASE WHEN x.xtype IN (35, 167, 175) THEN 'cp936' WHEN x.xtype IN (99, 231, 239) THEN 'UNICODE' END",
     true},
    {"COLLATION_CATALOG", TypeId::SysName, 128, "NULL", true},
    {"COLLATION_SCHEMA", TypeId::SysName, 128, "NULL", true},
    {"COLLATION_NAME", TypeId::SysName, 128,
     "CASE WHEN x.xtype IN (35, 99, 167, 175, 231, 239) THEN 'Chinese_PRC_CI_AS' END", true},
    {"DOMAIN_CATALOG", TypeId::SysName, 128, "NULL", true},
    {"DOMAIN_SCHEMA", TypeId::SysName, 128, "NULL", true},
    {"DOMAIN_NAME", TypeId::SysName, 128, "NULL", true},
};

// The system views this server answers, as sysobjects and sys.objects list them beside the
// database's own objects: in schema sys, of type V, under ids below zero as SQL Server's are.
constexpr const char* kSystemViews[] = {"sysobjects", "syscolumns", "systypes", "sysusers", "sysdatabases"};

// The database's objects in its schemas and the system views, with the columns the views
// read of objs and `shipped` (1 for a system view).
std::string objectsWithSystemSql(const std::string& schema, const std::string& db) {
  std::string sql = "(SELECT dbid, id, name, xtype, uid, parent_obj, crdate, 0 AS shipped FROM " + schema +
                    ".objs WHERE dbid = " + db + " AND uid <> 0";
  int id = -100;
  for (const char* name : kSystemViews) {
    sql += " UNION ALL SELECT " + db + ", " + std::to_string(id--) + ", '" + name +
           "', 'V ', 4, 0, '2003-04-08 09:10:19.630', 1";
  }
  return sql + ") AS x";
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

CatalogView build(std::initializer_list<std::span<const Def>> parts, const std::string& from) {
  CatalogView v;
  v.sql = "SELECT ";
  for (std::span<const Def> defs : parts) {
    for (const Def& d : defs) {
      if (!v.columns.empty()) v.sql += ", ";
      v.sql += std::string(d.sql) + " AS v" + std::to_string(v.columns.size() + 1);
      v.columns.push_back({d.name, types::exprType(types::make(d.type, d.length)), d.nullable});
    }
  }
  v.sql += " FROM " + from;
  return v;
}

CatalogView build(std::span<const Def> defs, const std::string& from) { return build({defs}, from); }

std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

}  // namespace

std::optional<CatalogView> catalogView(Catalog& catalog, std::string_view owner, std::string_view name,
                                       int64_t dbid) {
  std::string schema = Catalog::schemaOf(dbid);
  std::string db = std::to_string(dbid);
  auto is = [&](const char* s) { return compareCi(name, s) == 0; };
  if (compareCi(owner, "INFORMATION_SCHEMA") == 0) {
    std::optional<CatalogView> v;
    if (is("TABLES")) {
      v = build(kInfoTables, schema + ".objs AS x WHERE x.dbid = " + db + " AND x.xtype IN ('U ', 'V ')");
    } else if (is("COLUMNS")) {
      v = build(kInfoColumns, schema + ".cols AS x JOIN " + schema +
                                  ".objs AS o ON o.dbid = x.dbid AND o.id = x.id WHERE x.dbid = " + db +
                                  " AND o.xtype IN ('U ', 'V ')");
      replaceAll(v->sql, "TYPENAME", typeNameSql("x.xtype"));
    }
    if (v) {
      auto info = catalog.databaseById(dbid);
      replaceAll(v->sql, "DBNAME", literal(info ? info->name : ""));
      replaceAll(v->sql, "SCHEMANAME", Catalog::schemaNameSql(dbid, is("COLUMNS") ? "o.uid" : "x.uid"));
    }
    return v;
  }
  if (compareCi(owner, "sys") == 0) {
    std::string objects = schema + ".objs AS x WHERE x.dbid = " + db;
    std::optional<CatalogView> v;
    if (is("databases")) v = build(kSysDatabases, "main.dbs AS x");
    else if (is("objects")) v = build(kSysObjects, objectsWithSystemSql(schema, db));
    else if (is("tables")) v = build({kSysObjects, kSysTablesOwn}, objects + " AND x.xtype = 'U '");
    else if (is("views")) v = build(kSysObjects, objects + " AND x.xtype = 'V '");
    else if (is("procedures")) v = build(kSysObjects, objects + " AND x.xtype = 'P '");
    else if (is("service_queues")) v = build(kSysObjects, objects + " AND x.xtype = 'SQ'");
    else if (is("services")) v = build(kSysServices, objects + " AND x.xtype = 'SV'");
    else if (is("columns")) v = build(kSysColumns, schema + ".cols AS x WHERE x.dbid = " + db);
    else if (is("sql_modules"))
      v = build(kSysSqlModules, objects + " AND x.xtype IN ('V ', 'P ', 'FN', 'IF', 'TF', 'TR')");
    else if (is("types")) v = build(kSysTypes, "(" + systemTypesSql() + ") AS x");
    else if (is("spt_odbc_types")) v = odbcTypesView();
    else if (is("spt_key_columns")) v = keyColumnsView(schema, dbid);
    else if (is("schemas")) v = build(kSysSchemas, "(" + Catalog::schemasSql(dbid) + ") AS x");
    else if (is("xml_schema_collections")) v = build(kSysXmlSchemaCollections, xmlSchemaCollectionsSql(schema, db));
    if (v) {
      replaceAll(v->sql, "COLS", schema + ".cols");
      replaceAll(v->sql, "SHIPPED", is("objects") ? "x.shipped" : "0");
      return v;
    }
  }
  if (!owner.empty() && compareCi(owner, "dbo") != 0 && compareCi(owner, "sys") != 0) return std::nullopt;
  if (compareCi(name, "sysobjects") == 0) {
    return build(kSysobjects, objectsWithSystemSql(schema, db));
  }
  if (compareCi(name, "systypes") == 0) return build(kSystypes, "(" + systemTypesSql() + ") AS x");
  if (compareCi(name, "sysusers") == 0) return build(kSysusers, std::string("(") + kPrincipalsSql + ") AS x");
  if (compareCi(name, "syscolumns") == 0) {
    return build(kSyscolumns, schema + ".cols AS x WHERE x.dbid = " + db);
  }
  if (compareCi(name, "sysdatabases") == 0) return build(kSysdatabases, "main.dbs AS x");
  if (compareCi(name, "sysindexes") == 0 || compareCi(name, "sysindexkeys") == 0) {
    const bool keys = compareCi(name, "sysindexkeys") == 0;
    CatalogView v = keys ? build(kSysindexkeys, schema + ".keys AS x, json_each('[' || x.colids || ']') AS j WHERE x.dbid = " + db)
                         : build(kSysindexes, schema + ".keys AS x WHERE x.dbid = " + db);
    replaceAll(v.sql, "KEYS", schema + ".keys");
    return v;
  }
  return std::nullopt;
}

}  // namespace engine
