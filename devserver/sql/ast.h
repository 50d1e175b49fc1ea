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
#include <variant>
#include <vector>

#include "common/sql_type.h"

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

using wire::DataType;
using wire::TypeId;

struct Select;

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// The kinds of expression, one type each; Expr holds one of them. Operators keep their
// spelling as written.

// NULL, or a number, string or 0x literal.
struct LiteralExpr {
  enum class Kind : uint8_t {
    Null,
    Integer,  // text = digits as written (may exceed int64: the engine widens to decimal)
    Number,   // text = decimal literal with a point, e.g. "1.50"
    Float,    // text = literal with an exponent, e.g. "1e3"
    Money,    // text = the signed number after the currency symbol, e.g. "-1.5"; "" for $ alone
    String,   // text = value, '' collapsed; a varchar literal
    NString,  // N'...': an nvarchar literal
    Hex,      // 0x...: text = the hex digits after 0x
  };
  Kind kind = Kind::Null;
  std::string text;

  bool isString() const { return kind == Kind::String || kind == Kind::NString; }
};

struct ColumnExpr {
  QualifiedName name;  // one to four parts
};

struct VariableExpr {
  std::string name;  // "@name" or "@@name", as written (case kept)
};

struct UnaryExpr {
  std::string op;  // "-", "+", "~"
  ExprPtr operand;
};

struct ArithmeticExpr {
  std::string op;  // "+", "-", "*", "/", "%", "&", "|", "^"
  ExprPtr left, right;
};

struct ComparisonExpr {
  std::string op;  // "=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"
  ExprPtr left, right;
};

struct LogicalExpr {
  enum class Op : uint8_t { And, Or } op = Op::And;
  ExprPtr left, right;
};

struct NotExpr {
  ExprPtr operand;
};

struct IsNullExpr {
  ExprPtr operand;
  bool negated = false;  // IS NOT NULL
};

struct LikeExpr {
  ExprPtr value, pattern;
  ExprPtr escape;  // null without ESCAPE
  bool negated = false;
};

struct BetweenExpr {
  ExprPtr value, low, high;
  bool negated = false;
};

struct InListExpr {
  ExprPtr value;
  std::vector<ExprPtr> items;
  bool negated = false;
};

struct InSubqueryExpr {
  ExprPtr value;
  std::unique_ptr<Select> query;
  bool negated = false;
};

struct ExistsExpr {
  std::unique_ptr<Select> query;
  bool negated = false;
};

// (subquery) used as a scalar.
struct SubqueryExpr {
  std::unique_ptr<Select> query;
};

// `operand` is set for a simple CASE (CASE x WHEN v THEN r), null for a searched one.
// whens[i] is the WHEN expression, thens[i] its result; elseExpr is null without ELSE.
struct CaseExpr {
  ExprPtr operand;
  std::vector<ExprPtr> whens;
  std::vector<ExprPtr> thens;
  ExprPtr elseExpr;
};

// CAST(value AS type) and CONVERT(type, value [, style]), and their TRY_ forms.
struct CastExpr {
  ExprPtr value;
  ExprPtr style;  // null without one
  DataType type;
  bool tryConvert = false;  // NULL when the value does not convert
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

// ROWS | RANGE frame of a window: BETWEEN start AND end, or a lone start (its end the current
// row). `startRows` / `endRows` hold the digits of `n PRECEDING` / `n FOLLOWING`.
struct WindowFrame {
  enum class Unit : uint8_t { Rows, Range };
  enum class Bound : uint8_t { UnboundedPreceding, Preceding, CurrentRow, Following, UnboundedFollowing };
  Unit unit = Unit::Rows;
  Bound start = Bound::UnboundedPreceding, end = Bound::CurrentRow;
  std::string startRows, endRows;
};

// OVER ([PARTITION BY ...] [ORDER BY ...] [frame]) after a function call: the rows it reads.
struct WindowSpec {
  std::vector<ExprPtr> partitionBy;
  std::vector<OrderItem> orderBy;
  std::optional<WindowFrame> frame;
};

struct FunctionExpr {
  QualifiedName name;  // name.object() = the function's name as written
  std::vector<ExprPtr> args;
  bool distinct = false;  // aggregate(DISTINCT ...)
  std::unique_ptr<WindowSpec> over;  // null without OVER
};

// COUNT(*): the lone argument of COUNT.
struct StarExpr {};

using ExprNode = std::variant<LiteralExpr, ColumnExpr, VariableExpr, UnaryExpr, ArithmeticExpr, ComparisonExpr,
                              LogicalExpr, NotExpr, IsNullExpr, LikeExpr, BetweenExpr, InListExpr, InSubqueryExpr,
                              ExistsExpr, SubqueryExpr, CaseExpr, CastExpr, FunctionExpr, StarExpr>;

struct Expr {
  Expr() = default;
  Expr(ExprNode n, int l) : node(std::move(n)), line(l) {}
  Expr(Expr&&) = default;
  Expr& operator=(Expr&&) = default;
  // Operator chains (1+1+...+1) are as deep as they are long; they are taken apart without
  // recursing, so that no batch's tree outgrows the stack when it goes.
  ~Expr();

  template <class T>
  const T* as() const { return std::get_if<T>(&node); }
  template <class T>
  T* as() { return std::get_if<T>(&node); }

  ExprNode node;
  int line = 1;  // 1-based line of the expression's first token in the batch
};

// A visitor made of lambdas, one per kind: std::visit(Overloaded{...}, e.node). Without a
// generic lambda among them, a kind that none takes fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Moves the expression's direct sub-expressions (not those of its subqueries) into `out`.
void takeChildren(Expr& e, std::vector<ExprPtr>& out);

struct SelectItem {
  ExprPtr expr;          // null when star
  std::string alias;     // AS alias, or `alias = expr`; "" when none
  std::string variable;  // SELECT @v = expr: "@v" as written; "" when the item is a column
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
  enum class Kind : uint8_t { Named, Derived, Values, Join } kind = Kind::Named;
  QualifiedName name;               // Named
  std::unique_ptr<Select> derived;  // Derived: (select ...) alias
  std::vector<std::vector<ExprPtr>> rows;  // Values: (VALUES (...), (...)) alias (columns)
  std::string alias;                // Named, Derived, Values
  std::vector<std::string> columns;  // Derived, Values: the column list after the alias, if any
  JoinType joinType = JoinType::Inner;  // Join
  TableRefPtr left, right;              // Join
  ExprPtr on;                           // Join (null for Cross)
};

// WITH name [(columns)] AS (query): a common table expression of the statement that follows.
struct CommonTableExpr {
  std::string name;
  std::vector<std::string> columns;  // empty: the query's own names
  std::unique_ptr<Select> query;
  int line = 1;
};

// The operators that chain queries. INTERSECT binds tighter than UNION and EXCEPT: the parser
// groups an INTERSECT with the operand before it, so a chain runs from left to right.
enum class SetOp : uint8_t { Union, UnionAll, Except, Intersect };

struct SetOperand {
  SetOp op = SetOp::Union;
  std::unique_ptr<Select> query;
};

struct Select {
  // A parenthesised query expression standing in for this select's own clauses: `(q1 UNION q2)
  // EXCEPT q3` is a Select whose `nested` is the UNION and whose `compound` holds the EXCEPT.
  // When set, the clauses from `distinct` to `having` are empty.
  std::unique_ptr<Select> nested;
  bool distinct = false;
  ExprPtr top;                    // TOP (n) / TOP n; null when absent
  bool topPercent = false;
  std::vector<SelectItem> items;
  std::optional<QualifiedName> into;  // SELECT ... INTO table
  std::vector<TableRefPtr> from;      // comma-separated list; empty without FROM
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  // UNION [ALL] / EXCEPT / INTERSECT chain: this select, then each operand in order.
  std::vector<SetOperand> compound;
  std::vector<OrderItem> orderBy;  // of the whole chain
  ExprPtr offset, fetch;           // ORDER BY ... OFFSET n ROWS [FETCH NEXT m ROWS ONLY]; null when absent
  // The statement's WITH list and OPTION (MAXRECURSION n), on the outermost query of a SELECT
  // (or of a view); empty and absent elsewhere.
  std::vector<CommonTableExpr> with;
  std::optional<int> maxRecursion;
  int line = 1;
};

struct ColumnDef {
  std::string name;
  DataType type;
  std::optional<bool> nullable;   // NULL / NOT NULL as written; absent = default (NULL)
  ExprPtr defaultValue;           // DEFAULT expr
  std::string defaultName;        // CONSTRAINT name DEFAULT ...; "" when unnamed
  std::string defaultText;        // the DEFAULT expression as written, e.g. "((0))"
  bool identity = false;
  int64_t identitySeed = 1, identityStep = 1;
  bool primaryKey = false;        // in the table's primary key (column or table constraint)
  std::string collation;          // COLLATE name as written; "" for the database's
};

// A PRIMARY KEY, UNIQUE, CHECK, FOREIGN KEY or DEFAULT constraint, of a column or of the table.
// Storage options (CLUSTERED, WITH (...), ON filegroup) are read and dropped.
struct TableConstraint {
  enum class Kind : uint8_t { PrimaryKey, Unique, Check, ForeignKey, Default };
  Kind kind = Kind::PrimaryKey;
  std::string name;                  // "" when unnamed: the engine makes SQL Server's name
  std::vector<std::string> columns;  // key columns; CHECK: the column it was written on;
                                     // DEFAULT: the FOR column
  ExprPtr expr;                      // CHECK condition, DEFAULT value
  std::string exprText;              // that expression as written
  QualifiedName references;          // FOREIGN KEY
  std::vector<std::string> referencedColumns;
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
  // DECLARE @t TABLE (...): a table variable with these columns and constraints; `type` and
  // `init` are unused.
  bool table = false;
  bool cursor = false;  // DECLARE @c CURSOR: a cursor variable, with no cursor yet

  std::vector<ColumnDef> columns;
  std::vector<TableConstraint> constraints;
};

// One type per statement kind. A new statement gets its struct here, an entry in StmtNode,
// its parse in parse_statement.cpp, its dump in dump.cpp and its run in the executor (the
// executor visits StmtNode, so the compiler points at a statement nobody runs).

// SELECT ...; with `query->into` set, SELECT ... INTO.
// FOR UPDATE [OF columns] / FOR READ ONLY after a SELECT: what a cursor over it may change.
// Only a cursor's statement may have one.
struct CursorUse {
  enum class Kind : uint8_t { None, Update, ReadOnly };
  Kind kind = Kind::None;
  std::vector<std::string> columns;  // FOR UPDATE OF c1, c2; empty: every column
};

struct SelectStmt {
  std::unique_ptr<Select> query;
  bool forBrowse = false;  // FOR BROWSE
  CursorUse cursorUse = {};
};

// WHERE CURRENT OF [GLOBAL] cursor: the row a cursor stands on, in place of a condition.
struct CurrentOf {
  std::string cursor;  // "" when the statement has a WHERE condition or none
  bool global = false;
};

// WRITETEXT [BULK] table.column pointer [TIMESTAMP = 0x...] [WITH LOG] [data]: the whole value
// of a text, ntext or image column, in the row its text pointer names. With BULK the data
// comes in the BULK LOAD message that follows; the timestamp is read and not checked.
struct WriteTextStmt {
  QualifiedName column;  // [[db.]schema.]table.column
  ExprPtr pointer;
  ExprPtr data;          // null with BULK
  bool bulk = false;
};

// UPDATETEXT table.column pointer {offset | NULL} {delete_length | NULL} [WITH LOG]
// [data | table.column pointer]: part of a text value replaced in place.
struct UpdateTextStmt {
  QualifiedName column;
  ExprPtr pointer;
  ExprPtr offset;        // a NULL literal appends
  ExprPtr deleteLength;  // a NULL literal deletes to the end
  ExprPtr data;          // null when nothing is inserted or the data is another column's
  QualifiedName sourceColumn;  // the data of another text column, at `sourcePointer`
  ExprPtr sourcePointer;
};

// READTEXT table.column pointer offset size [HOLDLOCK]: part of a text value as a result set.
struct ReadTextStmt {
  QualifiedName column;
  ExprPtr pointer;
  ExprPtr offset;
  ExprPtr size;
};

struct InsertStmt {
  QualifiedName table;
  std::vector<std::string> columns;          // (c1, c2, ...) or empty
  std::vector<std::vector<ExprPtr>> values;  // VALUES (...), (...); empty otherwise
  std::unique_ptr<Select> query;             // INSERT ... SELECT
  bool defaultValues = false;                // INSERT ... DEFAULT VALUES
  std::vector<CommonTableExpr> with;  // WITH ... before the statement
  std::optional<int> maxRecursion;     // OPTION (MAXRECURSION n)
};

// INSERT BULK t (c1 type, ...) WITH (options): announces a BULK LOAD message of rows for t.
// The column types are the client's; the table's own are what count.
struct InsertBulkStmt {
  QualifiedName table;
  std::vector<std::string> columns;
  std::vector<std::string> options;  // upper case: KEEP_NULLS, TABLOCK, CHECK_CONSTRAINTS, ...
};

struct UpdateStmt {
  QualifiedName table;
  std::vector<Assignment> assignments;
  std::vector<TableRefPtr> from;  // UPDATE ... FROM (optional)
  ExprPtr where;
  std::vector<CommonTableExpr> with;  // WITH ... before the statement
  std::optional<int> maxRecursion;     // OPTION (MAXRECURSION n)
  CurrentOf currentOf;
};

struct DeleteStmt {
  QualifiedName table;
  std::vector<TableRefPtr> from;  // DELETE t FROM (optional)
  ExprPtr where;
  std::vector<CommonTableExpr> with;  // WITH ... before the statement
  std::optional<int> maxRecursion;     // OPTION (MAXRECURSION n)
  CurrentOf currentOf;
};

// TRUNCATE TABLE t
struct TruncateStmt {
  QualifiedName table;
};

// One WHEN clause of MERGE: which rows it takes, its extra AND condition, and what it does.
struct MergeAction {
  enum class When : uint8_t { Matched, NotMatchedByTarget, NotMatchedBySource };
  enum class Kind : uint8_t { Update, Delete, Insert };
  When when = When::Matched;
  Kind kind = Kind::Update;
  ExprPtr condition;                    // null without AND
  std::vector<Assignment> assignments;  // UPDATE SET
  std::vector<std::string> columns;     // INSERT (c1, ...); empty: every column
  std::vector<ExprPtr> values;          // INSERT VALUES (...)
  bool defaultValues = false;           // INSERT DEFAULT VALUES
};

// MERGE [INTO] target [[AS] alias] USING source ON condition WHEN ... ;
struct MergeStmt {
  QualifiedName target;
  std::string alias;  // "" when none
  TableRefPtr source;
  ExprPtr on;
  std::vector<MergeAction> actions;  // in the order written
  std::vector<CommonTableExpr> with;  // WITH ... before the statement
  std::optional<int> maxRecursion;     // OPTION (MAXRECURSION n)
};

struct CreateTableStmt {
  QualifiedName table;
  std::vector<ColumnDef> columns;
  // Every constraint, column-level ones included, in the order written. A column's DEFAULT
  // stays on its ColumnDef.
  std::vector<TableConstraint> constraints;
};

// ALTER TABLE t ADD ... | DROP ... | ALTER COLUMN ... | [WITH CHECK|NOCHECK] CHECK CONSTRAINT ...
struct AlterTableStmt {
  enum class Action : uint8_t {
    Add,              // columns and/or constraints
    DropColumns,
    DropConstraints,
    AlterColumn,      // columns[0]: the new definition
    NoEffect          // [NO]CHECK CONSTRAINT, ENABLE/DISABLE TRIGGER, SET (LOCK_ESCALATION = ...)
  };
  QualifiedName table;
  Action action = Action::Add;
  std::vector<ColumnDef> columns;
  std::vector<TableConstraint> constraints;
  std::vector<std::string> names;  // the columns or constraints dropped
  bool ifExists = false;           // DROP COLUMN/CONSTRAINT IF EXISTS
};

// CREATE [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX name ON table (columns) [INCLUDE (...)]
// [WHERE ...] [WITH (...)] [ON filegroup]. INCLUDE, WITH and ON are read and dropped.
struct CreateIndexStmt {
  std::string name;
  QualifiedName table;
  bool unique = false;
  std::vector<std::string> columns;
};

// DROP INDEX name ON table, or DROP INDEX table.name.
struct DropIndexStmt {
  std::vector<std::pair<QualifiedName, std::string>> indexes;  // (table, index)
  bool ifExists = false;
};

// ALTER DATABASE name SET ... / MODIFY ... / COLLATE ...: options that mean nothing here.
struct AlterDatabaseStmt {
  std::string name;  // "CURRENT" as written for ALTER DATABASE CURRENT
};

// A parameter of CREATE PROCEDURE or CREATE FUNCTION.
struct ModuleParameter {
  std::string name;  // "@p"
  DataType type;
  ExprPtr defaultValue;  // = value; null when required
  bool output = false;
};

// CREATE / ALTER / CREATE OR ALTER of a view, procedure, function or trigger: alone in their
// batch, kept with their text. Only a view's query and a procedure's parameters are parsed
// here; bodies are parsed when they run, so a body the engine cannot run still stores.
struct CreateModuleStmt {
  enum class Kind : uint8_t { View, Procedure, Function, Trigger };
  enum class Mode : uint8_t { Create, Alter, CreateOrAlter };
  Kind kind = Kind::View;
  Mode mode = Mode::Create;
  QualifiedName name;
  std::string text;                        // the whole statement as written
  std::vector<std::string> viewColumns;    // CREATE VIEW v (a, b)
  std::unique_ptr<Select> query;           // View; null when the query does not parse here
  std::string queryError;                  // View: why it did not (the syntax message)
  std::vector<ModuleParameter> parameters; // Procedure, Function
  std::string body;                        // Procedure: the text after AS
  std::string functionType;                // Function: "FN" scalar, "IF" inline table, "TF" table
  QualifiedName triggerTable;              // Trigger: ON table
};

// DROP VIEW | PROCEDURE | FUNCTION | TRIGGER [IF EXISTS] names
struct DropModuleStmt {
  CreateModuleStmt::Kind kind = CreateModuleStmt::Kind::View;
  std::vector<QualifiedName> names;
  bool ifExists = false;
};

struct DropTableStmt {
  std::vector<QualifiedName> tables;
  bool ifExists = false;  // DROP TABLE IF EXISTS
};

struct CreateDatabaseStmt {
  std::string name;
};

struct DropDatabaseStmt {
  std::vector<std::string> names;
};

// CREATE SCHEMA name [AUTHORIZATION owner], alone in its batch.
struct CreateSchemaStmt {
  std::string name;
};

// CREATE XML SCHEMA COLLECTION name AS schemas, or DROP XML SCHEMA COLLECTION name. The
// schemas are kept as given, not read.
struct XmlSchemaCollectionStmt {
  QualifiedName name;
  ExprPtr schemas;  // null for DROP
};

struct UseStmt {
  std::string database;
};

struct IfStmt {
  ExprPtr condition;
  StmtPtr thenStmt;
  StmtPtr elseStmt;  // null without ELSE
};

// BEGIN ... END
struct BlockStmt {
  std::vector<StmtPtr> body;
};

// EXEC ('...' + @x): string literals and variables joined by +.
struct ExecStringStmt {
  ExprPtr text;
};

struct ProcArgument {
  std::string name;  // "@name" for `@name = value`, else ""
  ExprPtr value;     // a bare name arrives as a String expression, as SQL Server reads it
  bool output = false;  // OUTPUT / OUT: a variable that takes the parameter's value back
};

// EXEC [@status =] procedure args
struct ExecProcStmt {
  QualifiedName procedure;
  std::vector<ProcArgument> args;
  std::string statusVariable;  // "@r" of EXEC @r = p; "" when none
};

// WHILE condition statement
struct WhileStmt {
  ExprPtr condition;
  StmtPtr body;
};
struct BreakStmt {};
struct ContinueStmt {};

// `name:` marks a place in the batch or procedure that GOTO name goes to.
struct LabelStmt {
  std::string name;
};
struct GotoStmt {
  std::string label;
};

// RETURN [value]
struct ReturnStmt {
  ExprPtr value;  // null without a value
};

// BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH
struct TryCatchStmt {
  std::vector<StmtPtr> tryBody;
  std::vector<StmtPtr> catchBody;
};

// RAISERROR (message, severity, state [, argument...]) [WITH option, ...]
struct RaiserrorStmt {
  std::vector<ExprPtr> args;  // the message (text or number), severity, state, then arguments
  bool nowait = false;        // WITH NOWAIT: the message goes out at once
  bool setError = false;      // WITH SETERROR
};

// THROW number, message, state; a bare THROW (in a CATCH block) raises the caught error again.
struct ThrowStmt {
  std::vector<ExprPtr> args;  // empty for a bare THROW
};


struct PrintStmt {
  ExprPtr value;
};

// WAITFOR DELAY 'hh:mm[:ss[.mmm]]': the batch waits that long, or until the client's attention.
// WAITFOR TIME 'hh:mm[:ss[.mmm]]': it waits until that time of day comes (tomorrow's, when
// today's has passed).
struct WaitForStmt {
  ExprPtr delay;  // the time of day with `time`
  bool time = false;
};

// Service Broker: CREATE QUEUE name [WITH ...] [ON filegroup] (the options have nothing to do
// here), CREATE SERVICE name [AUTHORIZATION owner] ON QUEUE queue [(contract, ...)], and
// DROP QUEUE / DROP SERVICE name.
struct CreateQueueStmt {
  QualifiedName name;
};
struct CreateServiceStmt {
  std::string name;
  QualifiedName queue;
  std::vector<std::string> contracts;
};
struct DropBrokerObjectStmt {
  bool service = false;  // DROP SERVICE, else DROP QUEUE
  QualifiedName name;
};

// [WAITFOR (] RECEIVE [TOP (n)] select list FROM queue [) [, TIMEOUT ms]]: takes the queue's
// messages off it as a result set, the select list over the queue's columns.
struct ReceiveStmt {
  ExprPtr top;
  std::vector<SelectItem> items;
  QualifiedName queue;
  bool wait = false;  // inside WAITFOR (...)
  ExprPtr timeout;    // WAITFOR's TIMEOUT; none: as long as it takes
};

// SET option[, option...] ON|OFF, or SET option value. Options are upper-cased ("NOCOUNT",
// "ANSI_NULLS", ...). Value options keep their value as written ("us_english", "-1", "@x";
// strings unquoted); SET TRANSACTION ISOLATION LEVEL gives the option "TRANSACTION ISOLATION
// LEVEL" and the level in upper case ("READ COMMITTED"); SET STATISTICS IO gives the option
// "STATISTICS IO"; SET IDENTITY_INSERT t ON names its table in `table`.
struct SetOptionStmt {
  std::vector<std::string> options;
  std::string value;
  QualifiedName table;
};

struct DeclareStmt {
  std::vector<VariableDecl> variables;
};

// SET @x = expr
struct SetVariableStmt {
  std::string variable;
  ExprPtr value;
};

// Transaction names as written ("" when none; a variable's name as "@name").
struct BeginTranStmt {
  std::string name;
};
struct CommitTranStmt {
  std::string name;
};
struct RollbackTranStmt {
  std::string name;  // the outermost BEGIN TRAN's name or a savepoint's
};
struct SaveTranStmt {
  std::string name;
};

// DECLARE name CURSOR [LOCAL|GLOBAL] [FORWARD_ONLY|SCROLL] [STATIC|KEYSET|DYNAMIC|FAST_FORWARD]
// [READ_ONLY|SCROLL_LOCKS|OPTIMISTIC] [TYPE_WARNING] FOR select, or the ISO form DECLARE name
// [INSENSITIVE] [SCROLL] CURSOR FOR select; the select may end with FOR UPDATE [OF ...] or FOR
// READ ONLY. Concurrency options other than READ_ONLY are read and dropped. SET @c = CURSOR
// [options] FOR select gives a cursor variable its cursor; `name` is then the variable's.
struct DeclareCursorStmt {
  enum class Kind : uint8_t { Default, Static, Keyset, Dynamic, FastForward };  // INSENSITIVE is Static
  std::string name;
  std::optional<bool> global;  // LOCAL / GLOBAL as written; absent: the server's default, GLOBAL
  std::optional<bool> scroll;  // SCROLL / FORWARD_ONLY as written
  Kind kind = Kind::Default;
  bool readOnly = false;       // READ_ONLY
  StmtPtr select;              // the SelectStmt
  std::string queryText;       // the select as written, FOR clause included, to run at OPEN
  bool variable = false;       // SET @c = CURSOR ...
};

// OPEN, CLOSE or DEALLOCATE [GLOBAL] cursor; the cursor may be a cursor variable's ("@c").
struct CursorStmt {
  enum class Action : uint8_t { Open, Close, Deallocate };
  Action action = Action::Open;
  std::string cursor;
  bool global = false;
};

// FETCH [{NEXT|PRIOR|FIRST|LAST|ABSOLUTE n|RELATIVE n} FROM] [GLOBAL] cursor [INTO @a, ...]
struct FetchStmt {
  enum class Direction : uint8_t { Next, Prior, First, Last, Absolute, Relative };
  Direction direction = Direction::Next;
  ExprPtr count;  // ABSOLUTE's and RELATIVE's n
  std::string cursor;
  bool global = false;
  std::vector<std::string> into;  // the variables as written; empty: the row is a result
};

// A lone `;`.
struct EmptyStmt {};

using StmtNode =
    std::variant<SelectStmt, InsertStmt, UpdateStmt, DeleteStmt, CreateTableStmt, DropTableStmt,
                 CreateDatabaseStmt, DropDatabaseStmt, CreateSchemaStmt, UseStmt, IfStmt,
                 BlockStmt, ExecStringStmt, ExecProcStmt, PrintStmt, SetOptionStmt, DeclareStmt,
                 SetVariableStmt, BeginTranStmt, CommitTranStmt, RollbackTranStmt, SaveTranStmt,
                 EmptyStmt, AlterTableStmt, CreateIndexStmt, DropIndexStmt, AlterDatabaseStmt,
                 CreateModuleStmt, DropModuleStmt, WaitForStmt, WhileStmt, BreakStmt, ContinueStmt,
                 ReturnStmt, TryCatchStmt, RaiserrorStmt, ThrowStmt, InsertBulkStmt,
                 LabelStmt, GotoStmt, TruncateStmt, MergeStmt, WriteTextStmt, UpdateTextStmt,
                 ReadTextStmt, CreateQueueStmt, CreateServiceStmt, DropBrokerObjectStmt, ReceiveStmt,
                 DeclareCursorStmt, CursorStmt, FetchStmt, XmlSchemaCollectionStmt>;

struct Stmt {
  int line = 1;  // 1-based line of the first token
  StmtNode node;

  // The statement as kind T, or null when it is another kind.
  template <class T>
  const T* as() const { return std::get_if<T>(&node); }
  template <class T>
  T* as() { return std::get_if<T>(&node); }
};

// One parsed batch: its statements in order.
struct Batch {
  std::vector<StmtPtr> statements;
};

}  // namespace tsql
