// What INSERT and MERGE's WHEN NOT MATCHED THEN INSERT share: the columns the new rows fill,
// their DEFAULTs and identity values, and the SELECT list that gives them (execute_insert.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/execute/server_state.h"
#include "engine/translate/translator.h"
#include "sql/ast.h"

namespace engine {

// The column list as written (empty: every column but the identity) and DEFAULT VALUES.
struct InsertColumns {
  const std::vector<std::string>& columns;
  bool defaultValues = false;
};

// What an INSERT writes. The new rows come as one SELECT whose columns v1, v2, ... are, in
// order, the targets, the DEFAULTs of the columns left out, and the generated identity.
struct InsertPlan {
  const TableMeta* table = nullptr;
  const ColumnMeta* identity = nullptr;
  std::vector<const ColumnMeta*> targets;  // the columns the statement gives values for
  std::vector<std::pair<const ColumnMeta*, tsql::ExprPtr>> defaults;
  bool generate = false;  // the identity column takes its next values
  int64_t firstIdentity = 0;
  const ColumnMeta* rowversion = nullptr;  // the timestamp column, given the counter's next values

  std::vector<const ColumnMeta*> columns() const {
    std::vector<const ColumnMeta*> all = targets;
    for (const auto& d : defaults) all.push_back(d.first);
    if (generate) all.push_back(identity);
    if (rowversion) all.push_back(rowversion);
    return all;
  }
  // Each new row's timestamp: the database's next one.
  std::string rowversionValue() const { return "tsql_rowversion(" + std::to_string(table->dbid) + ")"; }
  int64_t step() const { return table->identity->step; }
};

// One SELECT's list of output columns named v1, v2, ...
class OutputList {
 public:
  void add(const std::string& sql) {
    if (n_++) sql_ += ", ";
    sql_ += sql + " AS v" + std::to_string(n_);
  }
  const std::string& sql() const { return sql_; }

 private:
  std::string sql_;
  size_t n_ = 0;
};

// 207, 544, 545 and 8101 for columns an INSERT may not name or leave out; `object` is the
// table as "schema.name".
InsertPlan planInsert(const InsertColumns& stmt, const SessionState& session, const TableMeta& t,
                      const std::string& object);
// The DEFAULTs of the columns left out, in the plan's order.
void addDefaultValues(Translator& tr, const InsertPlan& plan, OutputList& out);
// The identity values of the rows one SELECT makes, in the order it makes them.
std::string identityValues(const InsertPlan& plan);

}  // namespace engine
