// Taking an expression tree apart without recursing; see ast.h.

#include "sql/ast.h"

namespace tsql {
namespace {

void take(ExprPtr& e, std::vector<ExprPtr>& out) {
  if (e) out.push_back(std::move(e));
}

void take(std::vector<ExprPtr>& list, std::vector<ExprPtr>& out) {
  for (ExprPtr& e : list) take(e, out);
  list.clear();
}

}  // namespace

void takeChildren(Expr& e, std::vector<ExprPtr>& out) {
  std::visit(Overloaded{
                 [](LiteralExpr&) {}, [](ColumnExpr&) {}, [](VariableExpr&) {}, [](StarExpr&) {},
                 [](ExistsExpr&) {}, [](SubqueryExpr&) {},
                 [&](UnaryExpr& n) { take(n.operand, out); },
                 [&](ArithmeticExpr& n) { take(n.left, out), take(n.right, out); },
                 [&](ComparisonExpr& n) { take(n.left, out), take(n.right, out); },
                 [&](LogicalExpr& n) { take(n.left, out), take(n.right, out); },
                 [&](NotExpr& n) { take(n.operand, out); },
                 [&](IsNullExpr& n) { take(n.operand, out); },
                 [&](LikeExpr& n) { take(n.value, out), take(n.pattern, out), take(n.escape, out); },
                 [&](BetweenExpr& n) { take(n.value, out), take(n.low, out), take(n.high, out); },
                 [&](InListExpr& n) { take(n.value, out), take(n.items, out); },
                 [&](InSubqueryExpr& n) { take(n.value, out); },
                 [&](CaseExpr& n) {
                   take(n.operand, out), take(n.whens, out), take(n.thens, out), take(n.elseExpr, out);
                 },
                 [&](CastExpr& n) { take(n.value, out), take(n.style, out); },
                 [&](FunctionExpr& n) {
                   take(n.args, out);
                   if (!n.over) return;
                   take(n.over->partitionBy, out);
                   for (OrderItem& item : n.over->orderBy) take(item.expr, out);
                 },
             },
             e.node);
}

Expr::~Expr() {
  // Leaves and nodes over leaves, most of a tree, go the ordinary way.
  std::vector<ExprPtr> pending;
  takeChildren(*this, pending);
  bool shallow = true;
  for (const ExprPtr& child : pending) {
    shallow = shallow && (std::holds_alternative<LiteralExpr>(child->node) ||
                          std::holds_alternative<ColumnExpr>(child->node) ||
                          std::holds_alternative<VariableExpr>(child->node));
  }
  if (shallow) return;
  while (!pending.empty()) {
    ExprPtr node = std::move(pending.back());
    pending.pop_back();
    takeChildren(*node, pending);
  }
}

}  // namespace tsql
