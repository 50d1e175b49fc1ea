// SELECT @v = expr [, @w = expr] [FROM ...]: the query runs and each variable takes its value
// from the last row, as in SQL Server; no result set goes out. Without rows the variables keep
// what they had. A SELECT either assigns in every item or in none (141).

#include "engine/execute/executor.h"

#include "engine/values/types.h"

namespace engine {

bool Executor::assignsVariables(const tsql::Select& query) {
  bool any = false, all = true;
  for (const tsql::SelectItem& item : query.items) {
    any = any || !item.variable.empty();
    all = all && !item.variable.empty();
  }
  if (any && (!all || query.into || !query.compound.empty())) fail(141);
  return any;
}

void Executor::assignVariables(const tsql::Select& query) {
  std::vector<Variable*> targets;
  for (const tsql::SelectItem& item : query.items) targets.push_back(&variable(item.variable));
  Translator tr = translator();
  TranslatedSelect q = tr.select(query);
  if (formatOnly()) return;
  Statement s(session_.db->handle(), q.sql, tr.bindings());
  uint64_t rows = 0;
  std::vector<Cell> last(targets.size());
  while (s.step()) {
    for (size_t i = 0; i < targets.size(); ++i) last[i] = s.column(static_cast<int>(i));
    ++rows;
    if (sink_.cancelled()) break;
  }
  for (size_t i = 0; i < targets.size(); ++i) checkXmlConversion(q.columns[i].type, targets[i]->type, ConvertMode::Assign);
  if (rows) {
    for (size_t i = 0; i < targets.size(); ++i)
      targets[i]->value = convertToVariable(last[i], q.columns[i].type, targets[i]->type);
  }
  session_.rowCount = static_cast<int64_t>(rows);
  done(true, rows);
}

}  // namespace engine
