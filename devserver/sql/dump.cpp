// The S-expression writer. Every node kind has exactly one spelling, so two trees dump
// equal exactly when they are equal in what the engine reads.

#include "sql/dump.h"
#include "sql/type_name.h"

#include <string_view>

namespace tsql {

namespace {

std::string quoteString(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

bool isPlainNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@' || c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

std::string namePart(const std::string& part) {
  bool plain = true;
  for (char c : part) plain = plain && isPlainNameByte(c);
  if (plain) return part;
  std::string out = "[";
  for (char c : part) {
    out += c;
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

std::string_view joinName(JoinType type) {
  switch (type) {
    case JoinType::Inner: return "join";
    case JoinType::Left: return "left-join";
    case JoinType::Right: return "right-join";
    case JoinType::Full: return "full-join";
    case JoinType::Cross: return "cross-join";
  }
  return "?";
}

std::string dumpArgs(const std::vector<ExprPtr>& args);

// A column list: " (columns a b)", or nothing when empty.
std::string dumpColumnList(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string out = " (columns";
  for (const std::string& name : names) out += " " + namePart(name);
  return out + ")";
}

std::string dumpTableRef(const TableRef& ref) {
  switch (ref.kind) {
    case TableRef::Kind::Named:
      if (ref.alias.empty()) return dump(ref.name);
      return "(as " + dump(ref.name) + " " + namePart(ref.alias) + ")";
    case TableRef::Kind::Derived:
      return "(derived " + dump(*ref.derived) + " " + namePart(ref.alias) + dumpColumnList(ref.columns) + ")";
    case TableRef::Kind::Values: {
      std::string out = "(values";
      for (const auto& row : ref.rows) out += " (row" + dumpArgs(row) + ")";
      return out + " " + namePart(ref.alias) + dumpColumnList(ref.columns) + ")";
    }
    case TableRef::Kind::Join: {
      std::string out = "(" + std::string(joinName(ref.joinType)) + " " + dumpTableRef(*ref.left) +
                        " " + dumpTableRef(*ref.right);
      if (ref.on) out += " " + dump(*ref.on);
      return out + ")";
    }
  }
  return "?";
}

std::string dumpFrom(const std::vector<TableRefPtr>& from) {
  std::string out = "(from";
  for (const TableRefPtr& ref : from) out += " " + dumpTableRef(*ref);
  return out + ")";
}

std::string dumpArgs(const std::vector<ExprPtr>& args) {
  std::string out;
  for (const ExprPtr& arg : args) out += " " + dump(*arg);
  return out;
}

std::string dumpStmtOrNull(const StmtPtr& stmt) { return stmt ? dump(*stmt) : "()"; }

}  // namespace

std::string dump(const QualifiedName& name) {
  std::string out;
  for (size_t i = 0; i < name.parts.size(); ++i) {
    if (i > 0) out += '.';
    out += namePart(name.parts[i]);
  }
  return out;
}

std::string dump(const DataType& type) {
  std::string out(typeName(type.id));
  if (type.id == TypeId::Xml) return out;
  if (type.length == -1) return out + "(max)";
  if (type.id == TypeId::Timestamp) return out;
  if (type.length > 0) return out + "(" + std::to_string(type.length) + ")";
  if (type.precisionGiven) {
    return out + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
  }
  const bool fractional =
      type.id == TypeId::Time || type.id == TypeId::DateTime2 || type.id == TypeId::DateTimeOffset;
  if (fractional && type.scale != 7) {
    return out + "(" + std::to_string(type.scale) + ")";
  }
  return out;
}

namespace {

// Each kind of expression as an s-expression, operands in the order written.
std::string operands(std::initializer_list<const ExprPtr*> list) {
  std::string out;
  for (const ExprPtr* e : list) {
    if (*e) out += " " + dump(**e);
  }
  return out;
}

std::string dumpNode(const LiteralExpr& e) {
  switch (e.kind) {
    case LiteralExpr::Kind::Null: return "NULL";
    case LiteralExpr::Kind::Integer:
    case LiteralExpr::Kind::Number:
    case LiteralExpr::Kind::Float: return e.text;
    case LiteralExpr::Kind::Money: return "$" + e.text;
    case LiteralExpr::Kind::String: return quoteString(e.text);
    case LiteralExpr::Kind::NString: return "N" + quoteString(e.text);
    case LiteralExpr::Kind::Hex: return "0x" + e.text;
  }
  return "?";
}
std::string dumpNode(const ColumnExpr& e) { return dump(e.name); }
std::string dumpNode(const VariableExpr& e) { return e.name; }
std::string dumpNode(const UnaryExpr& e) { return "(" + e.op + operands({&e.operand}) + ")"; }
std::string dumpNode(const ArithmeticExpr& e) { return "(" + e.op + operands({&e.left, &e.right}) + ")"; }
std::string dumpNode(const ComparisonExpr& e) { return "(" + e.op + operands({&e.left, &e.right}) + ")"; }
std::string dumpNode(const LogicalExpr& e) {
  return (e.op == LogicalExpr::Op::And ? "(and" : "(or") + operands({&e.left, &e.right}) + ")";
}
std::string dumpNode(const NotExpr& e) { return "(not" + operands({&e.operand}) + ")"; }
std::string negatedName(bool negated, std::string_view name) { return (negated ? "not" : "") + std::string(name); }
std::string dumpNode(const IsNullExpr& e) { return "(" + negatedName(e.negated, "isnull") + operands({&e.operand}) + ")"; }
std::string dumpNode(const LikeExpr& e) {
  return "(" + negatedName(e.negated, "like") + operands({&e.value, &e.pattern, &e.escape}) + ")";
}
std::string dumpNode(const BetweenExpr& e) {
  return "(" + negatedName(e.negated, "between") + operands({&e.value, &e.low, &e.high}) + ")";
}
std::string dumpNode(const InListExpr& e) {
  return "(" + negatedName(e.negated, "in") + operands({&e.value}) + dumpArgs(e.items) + ")";
}
std::string dumpNode(const InSubqueryExpr& e) {
  return "(" + negatedName(e.negated, "in") + operands({&e.value}) + " " + dump(*e.query) + ")";
}
std::string dumpNode(const ExistsExpr& e) { return "(" + negatedName(e.negated, "exists") + " " + dump(*e.query) + ")"; }
std::string dumpNode(const SubqueryExpr& e) { return dump(*e.query); }
std::string dumpNode(const CaseExpr& e) {
  std::string out = "(case";
  if (e.operand) out += " " + dump(*e.operand);
  for (size_t i = 0; i < e.whens.size(); ++i) out += " (when " + dump(*e.whens[i]) + " " + dump(*e.thens[i]) + ")";
  if (e.elseExpr) out += " (else " + dump(*e.elseExpr) + ")";
  return out + ")";
}
std::string dumpNode(const CastExpr& e) {
  return std::string(e.tryConvert ? "(try-cast " : "(cast ") + dump(e.type) + operands({&e.value, &e.style}) + ")";
}
std::string dumpOrder(const std::vector<OrderItem>& items) {
  if (items.empty()) return "";
  std::string out = " (order";
  for (const OrderItem& item : items) {
    out += item.descending ? " (desc " + dump(*item.expr) + ")" : " " + dump(*item.expr);
  }
  return out + ")";
}

std::string dumpBound(WindowFrame::Bound bound, const std::string& rows) {
  using Bound = WindowFrame::Bound;
  switch (bound) {
    case Bound::UnboundedPreceding: return "unbounded-preceding";
    case Bound::Preceding: return "(preceding " + rows + ")";
    case Bound::CurrentRow: return "current-row";
    case Bound::Following: return "(following " + rows + ")";
    case Bound::UnboundedFollowing: return "unbounded-following";
  }
  return "?";
}

std::string dumpWindow(const WindowSpec& w) {
  std::string out = " (over";
  if (!w.partitionBy.empty()) out += " (partition" + dumpArgs(w.partitionBy) + ")";
  out += dumpOrder(w.orderBy);
  if (w.frame) {
    out += w.frame->unit == WindowFrame::Unit::Rows ? " (rows " : " (range ";
    out += dumpBound(w.frame->start, w.frame->startRows) + " " + dumpBound(w.frame->end, w.frame->endRows) + ")";
  }
  return out + ")";
}

std::string dumpNode(const FunctionExpr& e) {
  return "(call " + dump(e.name) + (e.distinct ? " distinct" : "") + dumpArgs(e.args) +
         (e.over ? dumpWindow(*e.over) : "") + ")";
}
std::string dumpNode(const StarExpr&) { return "*"; }

}  // namespace

std::string dump(const Expr& expr) {
  return std::visit([](const auto& node) { return dumpNode(node); }, expr.node);
}

namespace {

std::string dumpWith(const std::vector<CommonTableExpr>& with, const std::optional<int>& maxRecursion) {
  std::string out;
  for (const CommonTableExpr& cte : with)
    out += " (cte " + namePart(cte.name) + dumpColumnList(cte.columns) + " " + dump(*cte.query) + ")";
  if (maxRecursion) out += " (maxrecursion " + std::to_string(*maxRecursion) + ")";
  return out;
}

std::string dumpItem(const SelectItem& item) {
  std::string one;
  if (item.star) {
    one = item.starQualifierName.parts.empty() ? "*" : dump(item.starQualifierName) + ".*";
  } else {
    one = dump(*item.expr);
  }
  if (!item.alias.empty()) one = "(as " + one + " " + namePart(item.alias) + ")";
  if (!item.variable.empty()) one = "(assign " + item.variable + " " + one + ")";
  return one;
}

}  // namespace

std::string dump(const Select& select) {
  std::string out = "(select";
  out += dumpWith(select.with, select.maxRecursion);
  if (select.nested) out += " (nested " + dump(*select.nested) + ")";
  if (select.distinct) out += " distinct";
  if (select.top) out += " (top " + dump(*select.top) + (select.topPercent ? " percent)" : ")");
  if (!select.nested) out += " (items";
  for (const SelectItem& item : select.items) out += " " + dumpItem(item);
  if (!select.nested) out += ")";
  if (select.into) out += " (into " + dump(*select.into) + ")";
  if (!select.from.empty()) out += " " + dumpFrom(select.from);
  if (select.where) out += " (where " + dump(*select.where) + ")";
  if (!select.groupBy.empty()) out += " (group" + dumpArgs(select.groupBy) + ")";
  if (select.having) out += " (having " + dump(*select.having) + ")";
  for (const SetOperand& operand : select.compound) {
    static constexpr const char* kNames[] = {" (union ", " (union-all ", " (except ", " (intersect "};
    out += kNames[static_cast<int>(operand.op)] + dump(*operand.query) + ")";
  }
  out += dumpOrder(select.orderBy);
  if (select.offset) out += " (offset " + dump(*select.offset) + ")";
  if (select.fetch) out += " (fetch " + dump(*select.fetch) + ")";
  return out + ")";
}

namespace {

std::string dumpStmt(const SelectStmt& stmt) {
  using Kind = CursorUse::Kind;
  std::string out = stmt.forBrowse ? "(for-browse " + dump(*stmt.query) + ")" : dump(*stmt.query);
  if (stmt.cursorUse.kind == Kind::None) return out;
  out = "(cursor-select " + out + (stmt.cursorUse.kind == Kind::Update ? " (for-update" : " (read-only");
  for (const std::string& column : stmt.cursorUse.columns) out += " " + namePart(column);
  return out + "))";
}

std::string dumpStmt(const WriteTextStmt& stmt) {
  std::string out = std::string(stmt.bulk ? "(writetext-bulk " : "(writetext ") + dump(stmt.column) + " " +
                    dump(*stmt.pointer);
  if (stmt.data) out += " " + dump(*stmt.data);
  return out + ")";
}

std::string dumpStmt(const UpdateTextStmt& stmt) {
  std::string out = "(updatetext " + dump(stmt.column) + " " + dump(*stmt.pointer) + " " + dump(*stmt.offset) +
                    " " + dump(*stmt.deleteLength);
  if (stmt.data) out += " " + dump(*stmt.data);
  if (stmt.sourcePointer) out += " (from " + dump(stmt.sourceColumn) + " " + dump(*stmt.sourcePointer) + ")";
  return out + ")";
}

std::string dumpStmt(const ReadTextStmt& stmt) {
  return "(readtext " + dump(stmt.column) + " " + dump(*stmt.pointer) + " " + dump(*stmt.offset) + " " +
         dump(*stmt.size) + ")";
}

// A cursor's name, or a cursor variable's as written.
std::string cursorName(const std::string& name) { return name.rfind('@', 0) == 0 ? name : namePart(name); }

std::string dumpStmt(const DeclareCursorStmt& stmt) {
  static constexpr const char* kKinds[] = {"", " static", " keyset", " dynamic", " fast-forward"};
  std::string out = stmt.variable ? "(set-cursor " + stmt.name : "(declare-cursor " + namePart(stmt.name);
  if (stmt.global) out += *stmt.global ? " global" : " local";
  if (stmt.scroll) out += *stmt.scroll ? " scroll" : " forward-only";
  out += kKinds[static_cast<int>(stmt.kind)];
  if (stmt.readOnly) out += " read-only";
  return out + " " + dump(*stmt.select) + ")";
}

std::string dumpStmt(const CursorStmt& stmt) {
  static constexpr const char* kActions[] = {"(open ", "(close ", "(deallocate "};
  return kActions[static_cast<int>(stmt.action)] + std::string(stmt.global ? "global " : "") + cursorName(stmt.cursor) +
         ")";
}

std::string dumpStmt(const FetchStmt& stmt) {
  static constexpr const char* kDirections[] = {"next", "prior", "first", "last", "absolute", "relative"};
  std::string out = std::string("(fetch ") + kDirections[static_cast<int>(stmt.direction)];
  if (stmt.count) out += " " + dump(*stmt.count);
  out += std::string(stmt.global ? " global " : " ") + cursorName(stmt.cursor);
  if (!stmt.into.empty()) {
    out += " (into";
    for (const std::string& v : stmt.into) out += " " + v;
    out += ")";
  }
  return out + ")";
}

std::string dumpCurrentOf(const CurrentOf& currentOf) {
  return std::string(" (current-of ") + (currentOf.global ? "global " : "") + namePart(currentOf.cursor) + ")";
}

std::string dumpStmt(const InsertStmt& stmt) {
  std::string out = "(insert " + dump(stmt.table);
  out += dumpWith(stmt.with, stmt.maxRecursion);
  if (!stmt.columns.empty()) {
    out += " (columns";
    for (const std::string& column : stmt.columns) out += " " + namePart(column);
    out += ")";
  }
  if (stmt.defaultValues) out += " default-values";
  if (!stmt.values.empty()) {
    out += " (values";
    for (const auto& row : stmt.values) out += " (row" + dumpArgs(row) + ")";
    out += ")";
  }
  if (stmt.query) out += " " + dump(*stmt.query);
  return out + ")";
}

std::string dumpStmt(const InsertBulkStmt& stmt) {
  std::string out = "(insert-bulk " + dump(stmt.table) + " (columns";
  for (const std::string& column : stmt.columns) out += " " + namePart(column);
  out += ")";
  for (const std::string& option : stmt.options) out += " " + option;
  return out + ")";
}

std::string dumpSet(const std::vector<Assignment>& assignments) {
  std::string out = "(set";
  for (const Assignment& assignment : assignments) {
    out += " (" + namePart(assignment.column) + " " + dump(*assignment.value) + ")";
  }
  return out + ")";
}

std::string dumpStmt(const UpdateStmt& stmt) {
  std::string out = "(update " + dump(stmt.table) + dumpWith(stmt.with, stmt.maxRecursion) + " " + dumpSet(stmt.assignments);
  if (!stmt.from.empty()) out += " " + dumpFrom(stmt.from);
  if (stmt.where) out += " (where " + dump(*stmt.where) + ")";
  if (!stmt.currentOf.cursor.empty()) out += dumpCurrentOf(stmt.currentOf);
  return out + ")";
}

std::string dumpStmt(const TruncateStmt& stmt) { return "(truncate " + dump(stmt.table) + ")"; }

std::string dumpMergeAction(const MergeAction& action) {
  using When = MergeAction::When;
  std::string out = action.when == When::Matched              ? "(when-matched"
                    : action.when == When::NotMatchedByTarget ? "(when-not-matched"
                                                              : "(when-not-matched-by-source";
  if (action.condition) out += " (and " + dump(*action.condition) + ")";
  switch (action.kind) {
    case MergeAction::Kind::Update: out += " (update " + dumpSet(action.assignments) + ")"; break;
    case MergeAction::Kind::Delete: out += " (delete)"; break;
    case MergeAction::Kind::Insert:
      out += " (insert";
      for (const std::string& column : action.columns) out += " " + namePart(column);
      out += action.defaultValues ? " default-values)" : " (values" + dumpArgs(action.values) + "))";
      break;
  }
  return out + ")";
}

std::string dumpStmt(const MergeStmt& stmt) {
  std::string out = "(merge " + dump(stmt.target) + dumpWith(stmt.with, stmt.maxRecursion);
  if (!stmt.alias.empty()) out += " (as " + namePart(stmt.alias) + ")";
  out += " (using " + dumpTableRef(*stmt.source) + ") (on " + dump(*stmt.on) + ")";
  for (const MergeAction& action : stmt.actions) out += " " + dumpMergeAction(action);
  return out + ")";
}

std::string dumpStmt(const DeleteStmt& stmt) {
  std::string out = "(delete " + dump(stmt.table);
  out += dumpWith(stmt.with, stmt.maxRecursion);
  if (!stmt.from.empty()) out += " " + dumpFrom(stmt.from);
  if (stmt.where) out += " (where " + dump(*stmt.where) + ")";
  if (!stmt.currentOf.cursor.empty()) out += dumpCurrentOf(stmt.currentOf);
  return out + ")";
}

std::string dumpColumn(const ColumnDef& column) {
  std::string out = "(" + namePart(column.name) + " " + dump(column.type);
  if (column.nullable) out += *column.nullable ? " null" : " not-null";
  if (column.defaultValue) {
    out += " (default";
    if (!column.defaultName.empty()) out += " " + namePart(column.defaultName);
    out += " " + dump(*column.defaultValue) + ")";
  }
  if (column.identity) {
    out += " (identity " + std::to_string(column.identitySeed) + " " +
           std::to_string(column.identityStep) + ")";
  }
  if (column.primaryKey) out += " primary-key";
  return out + ")";
}

std::string dumpNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += " " + namePart(name);
  return out;
}

std::string dumpConstraint(const TableConstraint& c) {
  using Kind = TableConstraint::Kind;
  std::string out = "(";
  switch (c.kind) {
    case Kind::PrimaryKey: out += "primary-key"; break;
    case Kind::Unique: out += "unique"; break;
    case Kind::Check: out += "check"; break;
    case Kind::ForeignKey: out += "foreign-key"; break;
    case Kind::Default: out += "default"; break;
  }
  if (!c.name.empty()) out += " (name " + namePart(c.name) + ")";
  out += dumpNames(c.columns);
  if (c.expr) out += " " + dump(*c.expr);
  if (c.kind == Kind::ForeignKey) out += " (references " + dump(c.references) + dumpNames(c.referencedColumns) + ")";
  return out + ")";
}

std::string dumpStmt(const CreateTableStmt& stmt) {
  std::string out = "(create-table " + dump(stmt.table);
  for (const ColumnDef& column : stmt.columns) out += " " + dumpColumn(column);
  for (const TableConstraint& c : stmt.constraints) out += " " + dumpConstraint(c);
  return out + ")";
}

std::string dumpStmt(const AlterTableStmt& stmt) {
  using Action = AlterTableStmt::Action;
  std::string out = "(alter-table " + dump(stmt.table);
  switch (stmt.action) {
    case Action::Add: out += " add"; break;
    case Action::DropColumns: out += " drop-column"; break;
    case Action::DropConstraints: out += " drop-constraint"; break;
    case Action::AlterColumn: out += " alter-column"; break;
    case Action::NoEffect: out += " no-effect"; break;
  }
  if (stmt.ifExists) out += " if-exists";
  for (const ColumnDef& column : stmt.columns) out += " " + dumpColumn(column);
  for (const TableConstraint& c : stmt.constraints) out += " " + dumpConstraint(c);
  return out + dumpNames(stmt.names) + ")";
}

std::string dumpStmt(const CreateIndexStmt& stmt) {
  return std::string("(create-") + (stmt.unique ? "unique-" : "") + "index " + namePart(stmt.name) + " " +
         dump(stmt.table) + dumpNames(stmt.columns) + ")";
}

std::string dumpStmt(const DropIndexStmt& stmt) {
  std::string out = "(drop-index";
  if (stmt.ifExists) out += " if-exists";
  for (const auto& [table, index] : stmt.indexes) out += " (" + dump(table) + " " + namePart(index) + ")";
  return out + ")";
}

std::string dumpStmt(const AlterDatabaseStmt& stmt) {
  return "(alter-database" + (stmt.name.empty() ? std::string() : " " + namePart(stmt.name)) + ")";
}

const char* moduleName(CreateModuleStmt::Kind kind) {
  switch (kind) {
    case CreateModuleStmt::Kind::View: return "view";
    case CreateModuleStmt::Kind::Procedure: return "procedure";
    case CreateModuleStmt::Kind::Function: return "function";
    case CreateModuleStmt::Kind::Trigger: return "trigger";
  }
  return "";
}

std::string dumpStmt(const CreateModuleStmt& stmt) {
  std::string out = "(";
  switch (stmt.mode) {
    case CreateModuleStmt::Mode::Create: out += "create-"; break;
    case CreateModuleStmt::Mode::Alter: out += "alter-"; break;
    case CreateModuleStmt::Mode::CreateOrAlter: out += "create-or-alter-"; break;
  }
  out += std::string(moduleName(stmt.kind)) + " " + dump(stmt.name);
  if (!stmt.viewColumns.empty()) out += " (columns" + dumpNames(stmt.viewColumns) + ")";
  if (stmt.query) out += " " + dump(*stmt.query);
  if (!stmt.queryError.empty()) out += " (unparsed " + quoteString(stmt.queryError) + ")";
  for (const ModuleParameter& p : stmt.parameters) {
    out += " (" + p.name + " " + dump(p.type);
    if (p.defaultValue) out += " (= " + dump(*p.defaultValue) + ")";
    if (p.output) out += " output";
    out += ")";
  }
  if (!stmt.body.empty()) out += " (body " + quoteString(stmt.body) + ")";
  if (!stmt.functionType.empty()) out += " " + stmt.functionType;
  if (!stmt.triggerTable.parts.empty()) out += " (on " + dump(stmt.triggerTable) + ")";
  return out + ")";
}

std::string dumpStmt(const DropModuleStmt& stmt) {
  std::string out = std::string("(drop-") + moduleName(stmt.kind);
  if (stmt.ifExists) out += " if-exists";
  for (const QualifiedName& name : stmt.names) out += " " + dump(name);
  return out + ")";
}

std::string dumpStmt(const DropTableStmt& stmt) {
  std::string out = "(drop-table";
  if (stmt.ifExists) out += " if-exists";
  for (const QualifiedName& name : stmt.tables) out += " " + dump(name);
  return out + ")";
}

std::string dumpStmt(const DropDatabaseStmt& stmt) {
  std::string out = "(drop-database";
  for (const std::string& name : stmt.names) out += " " + namePart(name);
  return out + ")";
}

std::string dumpStmt(const CreateDatabaseStmt& stmt) {
  return "(create-database " + namePart(stmt.name) + ")";
}
std::string dumpStmt(const CreateSchemaStmt& stmt) {
  return "(create-schema " + namePart(stmt.name) + ")";
}
std::string dumpStmt(const XmlSchemaCollectionStmt& stmt) {
  if (!stmt.schemas) return "(drop-xml-schema-collection " + dump(stmt.name) + ")";
  return "(create-xml-schema-collection " + dump(stmt.name) + " " + dump(*stmt.schemas) + ")";
}
std::string dumpStmt(const UseStmt& stmt) { return "(use " + namePart(stmt.database) + ")"; }

std::string dumpStmt(const IfStmt& stmt) {
  std::string out = "(if " + dump(*stmt.condition) + " " + dumpStmtOrNull(stmt.thenStmt);
  if (stmt.elseStmt) out += " " + dump(*stmt.elseStmt);
  return out + ")";
}

std::string dumpStmt(const BlockStmt& stmt) {
  std::string out = "(block";
  for (const StmtPtr& inner : stmt.body) out += " " + dump(*inner);
  return out + ")";
}

std::string dumpStmt(const ExecStringStmt& stmt) { return "(exec " + dump(*stmt.text) + ")"; }

std::string dumpStmt(const ExecProcStmt& stmt) {
  std::string out = "(exec-proc " + dump(stmt.procedure);
  if (!stmt.statusVariable.empty()) out = "(exec-proc (= " + stmt.statusVariable + " " + dump(stmt.procedure) + ")";
  for (const ProcArgument& arg : stmt.args) {
    std::string one = arg.name.empty() ? dump(*arg.value) : "(= " + arg.name + " " + dump(*arg.value) + ")";
    out += " " + (arg.output ? "(output " + one + ")" : one);
  }
  return out + ")";
}

std::string dumpList(const char* what, const std::vector<StmtPtr>& list) {
  std::string out = std::string("(") + what;
  for (const StmtPtr& inner : list) out += " " + dump(*inner);
  return out + ")";
}

std::string dumpStmt(const WhileStmt& stmt) {
  return "(while " + dump(*stmt.condition) + " " + dumpStmtOrNull(stmt.body) + ")";
}
std::string dumpStmt(const BreakStmt&) { return "(break)"; }
std::string dumpStmt(const ContinueStmt&) { return "(continue)"; }
std::string dumpStmt(const LabelStmt& stmt) { return "(label " + namePart(stmt.name) + ")"; }
std::string dumpStmt(const GotoStmt& stmt) { return "(goto " + namePart(stmt.label) + ")"; }
std::string dumpStmt(const ReturnStmt& stmt) {
  return stmt.value ? "(return " + dump(*stmt.value) + ")" : "(return)";
}
std::string dumpStmt(const TryCatchStmt& stmt) {
  return "(try " + dumpList("body", stmt.tryBody) + " " + dumpList("catch", stmt.catchBody) + ")";
}
std::string dumpStmt(const RaiserrorStmt& stmt) {
  return "(raiserror" + dumpArgs(stmt.args) + (stmt.nowait ? " nowait" : "") + (stmt.setError ? " seterror" : "") +
         ")";
}
std::string dumpStmt(const ThrowStmt& stmt) { return "(throw" + dumpArgs(stmt.args) + ")"; }

std::string dumpStmt(const PrintStmt& stmt) { return "(print " + dump(*stmt.value) + ")"; }

std::string dumpStmt(const WaitForStmt& stmt) {
  return (stmt.time ? "(waitfor-time " : "(waitfor-delay ") + dump(*stmt.delay) + ")";
}

std::string dumpStmt(const CreateQueueStmt& stmt) { return "(create-queue " + dump(stmt.name) + ")"; }

std::string dumpStmt(const CreateServiceStmt& stmt) {
  return "(create-service " + namePart(stmt.name) + " (queue " + dump(stmt.queue) + ")" + dumpNames(stmt.contracts) + ")";
}

std::string dumpStmt(const DropBrokerObjectStmt& stmt) {
  return (stmt.service ? "(drop-service " : "(drop-queue ") + dump(stmt.name) + ")";
}

std::string dumpStmt(const ReceiveStmt& stmt) {
  std::string out = stmt.wait ? "(waitfor-receive" : "(receive";
  if (stmt.top) out += " (top " + dump(*stmt.top) + ")";
  for (const SelectItem& item : stmt.items) out += " " + dumpItem(item);
  out += " (from " + dump(stmt.queue) + ")";
  if (stmt.timeout) out += " (timeout " + dump(*stmt.timeout) + ")";
  return out + ")";
}

std::string dumpStmt(const SetOptionStmt& stmt) {
  std::string out = "(set ";
  for (size_t i = 0; i < stmt.options.size(); ++i) {
    out += (i > 0 ? "," : "") + stmt.options[i];
  }
  if (!stmt.table.parts.empty()) out += " " + dump(stmt.table);
  return out + " " + stmt.value + ")";
}

std::string dumpStmt(const DeclareStmt& stmt) {
  std::string out = "(declare";
  for (const VariableDecl& decl : stmt.variables) {
    if (decl.table) {
      out += " (" + decl.name + " table";
      for (const ColumnDef& column : decl.columns) out += " " + dumpColumn(column);
      for (const TableConstraint& c : decl.constraints) out += " " + dumpConstraint(c);
      out += ")";
      continue;
    }
    if (decl.cursor) {
      out += " (" + decl.name + " cursor)";
      continue;
    }
    out += " (" + decl.name + " " + dump(decl.type);
    if (decl.init) out += " " + dump(*decl.init);
    out += ")";
  }
  return out + ")";
}

std::string dumpStmt(const SetVariableStmt& stmt) {
  return "(set " + stmt.variable + " " + dump(*stmt.value) + ")";
}

std::string named(const char* what, const std::string& name) {
  return name.empty() ? std::string("(") + what + ")" : std::string("(") + what + " " + name + ")";
}
std::string dumpStmt(const BeginTranStmt& stmt) { return named("begin-tran", stmt.name); }
std::string dumpStmt(const CommitTranStmt& stmt) { return named("commit", stmt.name); }
std::string dumpStmt(const RollbackTranStmt& stmt) { return named("rollback", stmt.name); }
std::string dumpStmt(const SaveTranStmt& stmt) { return named("save-tran", stmt.name); }
std::string dumpStmt(const EmptyStmt&) { return "(empty)"; }

}  // namespace

std::string dump(const Stmt& stmt) {
  return std::visit([](const auto& node) { return dumpStmt(node); }, stmt.node);
}

std::string dump(const Batch& batch) {
  std::string out;
  for (const StmtPtr& stmt : batch.statements) {
    if (!out.empty()) out += ' ';
    out += dump(*stmt);
  }
  return out;
}

}  // namespace tsql
