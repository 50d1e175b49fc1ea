// Catalog view definitions; see catalog_views.h. Columns that the engine has no notion of
// (statistics, replication, triggers) report SQL Server's values for a plain user table: 0.

#include "engine/catalog_views.h"

#include "engine/catalog.h"
#include "engine/collation.h"
#include "engine/types.h"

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
    {"parent_obj", TypeId::Int, 0, "0", false},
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

template <size_t N>
CatalogView build(const Def (&defs)[N], const std::string& from) {
  CatalogView v;
  v.sql = "SELECT ";
  for (size_t i = 0; i < N; ++i) {
    if (i) v.sql += ", ";
    v.sql += std::string(defs[i].sql) + " AS v" + std::to_string(i + 1);
    v.columns.push_back({defs[i].name, types::exprType(types::make(defs[i].type, defs[i].length)),
                         defs[i].nullable});
  }
  v.sql += " FROM " + from;
  return v;
}

}  // namespace

std::optional<CatalogView> catalogView(std::string_view name, int64_t dbid) {
  std::string schema = Catalog::schemaOf(dbid);
  std::string db = std::to_string(dbid);
  if (compareCi(name, "sysobjects") == 0) {
    return build(kSysobjects, schema + ".objs AS x WHERE x.dbid = " + db);
  }
  if (compareCi(name, "syscolumns") == 0) {
    return build(kSyscolumns, schema + ".cols AS x WHERE x.dbid = " + db);
  }
  if (compareCi(name, "sysdatabases") == 0) return build(kSysdatabases, "main.dbs AS x");
  return std::nullopt;
}

}  // namespace engine
