// The typed syntax tree of the T-SQL subset the stand-in server runs.
//
// The parser (parser.h) builds it from a batch's text; the engine translates it to SQLite.
// Identifiers are stored unquoted, as UTF-8, with `]]` / `""` already collapsed. Nothing here
// knows about SQLite or about the wire. Nodes own their children through unique_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsql {

// A one- to four-part name as written: `t`, `s.t`, `db..t`, `..t`, `[a]]b].dbo.t`.
// `parts` holds the parts from left to right; an empty part (between two dots) is "".
// The last part is the object (or column) name.
struct QualifiedName {
  std::vector<std::string> parts;

  const std::string& object() const { return parts.back(); }
  // The database part of a three- or four-part name, "" when absent or empty.
  std::string database() const { return parts.size() >= 3 ? parts[parts.size() - 3] : std::string(); }
};

enum class TypeId : uint8_t {
  Bit, TinyInt, SmallInt, Int, BigInt,
  Real, Float, Decimal, Numeric, Money, SmallMoney,
  Char, VarChar, Text, NChar, NVarChar, NText,
  Binary, VarBinary, Image,
  DateTime, SmallDateTime, Date, Time, DateTime2,
  UniqueIdentifier, SysName,
};

// A declared SQL Server data type. `length` is in the declared unit: characters for the
// char and nchar families, bytes for binary; -1 means (max); 0 means "not given" (the
// parser leaves defaults to the engine, which applies SQL Server's: varchar = varchar(1)
// in a declaration, varchar(30) in CAST/CONVERT).
struct DataType {
  TypeId id = TypeId::Int;
  int length = 0;
  int precision = 0;  // decimal/numeric; 0 = not given (18)
  int scale = 0;      // decimal/numeric, time/datetime2
  bool precisionGiven = false;
};

struct Select;

enum class ExprKind : uint8_t {
  Null,           // NULL
  Integer,        // text = digits as written (may exceed int64: engine widens to decimal)
  Number,         // text = decimal literal with a point, e.g. "1.50"
  Float,          // text = literal with an exponent, e.g. "1e3"
  String,         // text = value, '' collapsed; varchar literal
  NString,        // N'...': nvarchar literal
  Binary,         // 0x...: text = the hex digits after 0x
  Column,         // name = column reference, one to four parts
  Variable,       // text = "@name" or "@@name" (as written, case kept)
  Unary,          // op = "-", "+", "~"; args[0]
  Binary_,        // op = "+", "-", "*", "/", "%", "&", "|", "^"; args[0], args[1]
  Compare,        // op = "=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"; args[0], args[1]
  And,            // args[0], args[1]
  Or,             // args[0], args[1]
  Not,            // args[0]
  IsNull,         // args[0] IS [NOT] NULL; negated for IS NOT NULL
  Like,           // args[0] [NOT] LIKE args[1] [ESCAPE args[2]]
  Between,        // args[0] [NOT] BETWEEN args[1] AND args[2]
  InList,         // args[0] [NOT] IN (args[1..])
  InSubquery,     // args[0] [NOT] IN (subquery)
  Exists,         // [NOT] EXISTS (subquery)
  Subquery,       // (subquery) used as a scalar
  Case,           // see CaseExpr fields below
  Cast,           // CAST(args[0] AS type) and CONVERT(type, args[0] [, args[1] style])
  Function,       // name.object() = function name as written; args; distinct for COUNT(DISTINCT x)
  Star,           // COUNT(*): the lone argument of COUNT
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind = ExprKind::Null;
  std::string text;                 // literal text, variable name
  std::string op;                   // operator spelling for Unary/Binary_/Compare
  QualifiedName name;               // Column, Function
  std::vector<ExprPtr> args;
  std::unique_ptr<Select> subquery; // InSubquery, Exists, Subquery
  DataType type;                    // Cast target
  bool negated = false;             // NOT LIKE, NOT IN, NOT BETWEEN, NOT EXISTS, IS NOT NULL
  bool distinct = false;            // aggregate(DISTINCT ...)

  // Case: `operand` is set for a simple CASE (CASE x WHEN v THEN r), null for a searched one.
  // whens[i] is the WHEN expression, thens[i] its result; elseExpr is null without ELSE.
  ExprPtr operand;
  std::vector<ExprPtr> whens;
  std::vector<ExprPtr> thens;
  ExprPtr elseExpr;

  int line = 1;  // 1-based line of the expression's first token in the batch
};

struct SelectItem {
  ExprPtr expr;          // null when star
  std::string alias;     // AS alias, or `alias = expr`; "" when none
  bool star = false;     // `*` or `qualifier.*`
  std::string starQualifier;  // "" for a bare `*`; else the table name or alias before `.*`
  // Added: the whole qualifier as written, e.g. {"db", "", "t"} for `db..t.*` (starQualifier
  // is its last part); no parts for a bare `*`.
  QualifiedName starQualifierName;
};

enum class JoinType : uint8_t { Inner, Left, Right, Full, Cross };

struct TableRef;
using TableRefPtr = std::unique_ptr<TableRef>;

struct TableRef {
  enum class Kind : uint8_t { Named, Derived, Join } kind = Kind::Named;
  QualifiedName name;               // Named
  std::unique_ptr<Select> derived;  // Derived: (select ...) alias
  std::string alias;                // Named, Derived
  JoinType joinType = JoinType::Inner;  // Join
  TableRefPtr left, right;              // Join
  ExprPtr on;                           // Join (null for Cross)
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct Select {
  bool distinct = false;
  ExprPtr top;                    // TOP (n) / TOP n; null when absent
  bool topPercent = false;
  std::vector<SelectItem> items;
  std::optional<QualifiedName> into;  // SELECT ... INTO table
  std::vector<TableRefPtr> from;      // comma-separated list; empty without FROM
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderItem> orderBy;
  // UNION [ALL] chain: this select, then each (all?, select) in order.
  std::vector<std::pair<bool, std::unique_ptr<Select>>> unions;
  int line = 1;
};

struct ColumnDef {
  std::string name;
  DataType type;
  std::optional<bool> nullable;   // NULL / NOT NULL as written; absent = default (NULL)
  ExprPtr defaultValue;           // DEFAULT expr
  bool identity = false;
  int64_t identitySeed = 1, identityStep = 1;
  bool primaryKey = false;
};

enum class StmtKind : uint8_t {
  Select, Insert, Update, Delete,
  CreateTable, DropTable, CreateDatabase, DropDatabase, Use,
  CreateSchema,  // CREATE SCHEMA name [AUTHORIZATION owner], alone in its batch
  If, Block, Exec, Print, Set, Declare, SetVariable,
  BeginTran, CommitTran, RollbackTran,
  Empty,   // a lone `;`
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct Assignment {
  std::string column;   // UPDATE ... SET column = expr
  ExprPtr value;
};

struct VariableDecl {
  std::string name;     // "@x"
  DataType type;
  ExprPtr init;
};

struct Stmt {
  StmtKind kind = StmtKind::Empty;
  int line = 1;   // 1-based line of the first token

  std::unique_ptr<Select> select;   // Select; Insert ... SELECT
  QualifiedName target;             // Insert/Update/Delete table, CreateTable, Use (one part),
                                    // CreateDatabase, CreateSchema (one part), the table of
                                    // SET IDENTITY_INSERT t ON
  std::vector<QualifiedName> targets;  // DropTable, DropDatabase: one or more names
  bool ifExists = false;               // DROP TABLE IF EXISTS

  // Insert
  std::vector<std::string> columns;            // (c1, c2, ...) or empty
  std::vector<std::vector<ExprPtr>> values;    // VALUES (...), (...); empty for INSERT ... SELECT
  bool defaultValues = false;                  // INSERT ... DEFAULT VALUES

  // Update
  std::vector<Assignment> assignments;
  std::vector<TableRefPtr> from;   // UPDATE/DELETE ... FROM (optional)
  ExprPtr where;                   // Update, Delete

  // CreateTable
  std::vector<ColumnDef> columnDefs;

  // If: condition, then, optional else. Block: body. Exec: args[0] is the string expression
  // (literals joined by +, or a variable). Print: args[0]. Set: option words upper-cased in
  // `setOption` ("NOCOUNT", "ANSI_NULLS", ...), value in `setValue` ("ON", "OFF", or a number).
  // Value options keep their value as written ("us_english", "-1", "@x"; strings unquoted);
  // SET TRANSACTION ISOLATION LEVEL gives option "TRANSACTION ISOLATION LEVEL" and the level
  // in upper case ("READ COMMITTED"); SET STATISTICS IO gives the option "STATISTICS IO".
  ExprPtr condition;
  StmtPtr thenStmt, elseStmt;
  std::vector<StmtPtr> body;
  std::vector<ExprPtr> args;
  std::vector<std::string> setOption;
  std::string setValue;

  // Declare: one or more variables. SetVariable: SET @x = expr (variable in declarations[0].name,
  // value in args[0]).
  std::vector<VariableDecl> declarations;

  // Exec of a procedure by name (EXEC sp_name args): procName set, args are the arguments.
  // A bare name passed as an argument arrives as a String expression, as SQL Server reads it.
  std::optional<QualifiedName> procName;
  // Added: one entry per argument of a procedure Exec, "@name" for `@name = value`, else "".
  std::vector<std::string> procArgNames;
};

// One parsed batch: its statements in order.
struct Batch {
  std::vector<StmtPtr> statements;
};

}  // namespace tsql
