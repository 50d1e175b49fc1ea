// Translation of the typed syntax tree into SQLite SQL, with the SQL Server type of every
// expression worked out on the way.
//
// Nothing the client wrote is pasted into the SQL: names are resolved against the catalog and
// replaced by the engine's generated names (s1, t17, c3), and every literal and variable
// becomes a bound parameter. Conversions, checked arithmetic and the collation are spelled
// out as calls to the engine's SQL functions. Statements themselves (what to run, in what
// order) are the executor's; the translator only builds SQL for queries and expressions.
// Its members live in files by expression family; translate_expr.cpp says which is where.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/engine.h"
#include "engine/values/conversion.h"
#include "engine/values/value.h"
#include "sql/ast.h"
#include "sql/parser.h"

namespace engine {

struct Variable {
  tsql::DataType type;
  Cell value;
  // A table variable: the name its table has in tempdb ("#" and eight hex digits); "" for a
  // scalar variable.
  std::string table;
};

// What expressions may read besides tables: the session's state as it stood when the statement
// began, and the batch's variables (live).
// The error a CATCH block handles, for ERROR_NUMBER() and the rest.
struct CaughtError {
  Message message;  // its procName: ERROR_PROCEDURE(), "" outside procedures
};

// One live session as the sys.dm_exec_* views show it: what its own thread last published.
struct LiveSession {
  int spid = 0;
  ClientFacts client;
  std::string loginTime;  // datetimes as the engine keeps them, "YYYY-MM-DD HH:MM:SS.mmm"
  std::string requestStart;
  std::string requestEnd;  // "" while its first request runs
  bool running = false;    // a request of it is running now
  int64_t dbid = kMasterId;
  int openTransactions = 0;
  int64_t rowCount = 0;
  int dateFirst = 7;
  std::string dateFormat = "mdy";
  int64_t textSize = 2147483647;
  int lockTimeout = -1;
  bool quotedIdentifier = true;
};

struct SessionSnapshot {
  int64_t dbid = kMasterId;
  std::string dbName = "master";
  int spid = 51;
  int64_t rowCount = 0;
  int lastError = 0;  // @@ERROR
  int tranCount = 0;  // @@TRANCOUNT
  int dateFirst = 7;  // @@DATEFIRST: the first day of the week, 7 Sunday
  int64_t textSize = 2147483647;  // @@TEXTSIZE
  int lockTimeout = -1;  // @@LOCK_TIMEOUT
  bool quotedIdentifier = true;  // for @@OPTIONS
  bool ansiWarnings = true;      // aggregates warn of the NULLs they skip (8153)
  bool nocount = false;
  bool implicitTransactions = false;
  bool xactAbort = false;
  std::optional<int64_t> lastIdentity;  // the last identity value this session inserted
  int fetchStatus = -9;     // @@FETCH_STATUS
  int64_t cursorRows = 0;   // @@CURSOR_ROWS
  // CURSOR_STATUS: the state of the LOCAL (`global` false) or GLOBAL cursor of that name, as
  // SQL Server numbers it (1 open with rows, 0 open and empty, -1 closed, -3 none).
  std::function<int(bool global, const std::string& name)> cursorStatus;
  const std::map<std::string, Variable>* variables = nullptr;  // keys lower-cased
  const ServerVersionInfo* version = nullptr;  // nullptr: the default
  const CaughtError* caught = nullptr;  // inside a CATCH block, the error it handles
  const ClientFacts* client = nullptr;  // nullptr: the defaults
  // Every live session of the instance, this one among them; asked only by the views that
  // list them.
  std::function<std::vector<LiveSession>()> liveSessions;
  // Asked every few thousand expressions translated: true (an attention, the client gone, the
  // server stopping) ends the translation with 3617.
  std::function<bool()> stopRequested;
};

struct Typed {
  std::string sql;
  tsql::DataType type;
  bool nullLiteral = false;
  bool nullable = true;
  std::string name;       // the column name a bare column reference gives a result column
  int literalDigits = 0;  // an integer literal: its digits (its precision beside a decimal)
};

// The result of type `type` that `sql` computes.
inline Typed typed(tsql::DataType type, std::string sql, bool nullable = true) {
  Typed t;
  t.sql = std::move(sql);
  t.type = std::move(type);
  t.nullable = nullable;
  return t;
}

// Where a result column of a statement's own SELECT comes from (Translator::resultSelect).
struct ColumnOrigin {
  int table = 0;          // 1-based into TranslatedSelect::tables: a column of that table, else 0
  int colid = 0;          // that column
  bool computed = true;   // an expression, not a column of any source
  bool key = false;       // browse mode: a column of the table's unique key
  bool hidden = false;    // browse mode: added for the key, not asked for
  int pointer = -1;       // a text, ntext or image column of a table: the SQLite result column
                          // (0-based) holding its text pointer
};

struct TranslatedSelect {
  std::string sql;  // result columns are named "c1", "c2", ...
  std::vector<ColumnInfo> columns;
  // Per column (or empty: none): a bare NULL, whose int type gives way to the other operands'
  // in a UNION, EXCEPT or INTERSECT.
  std::vector<bool> nullOnly;
  // resultSelect only (empty after UNION, EXCEPT, INTERSECT): each column's origin, and in
  // browse mode and keyedSelect the user tables of FROM.
  std::vector<ColumnOrigin> origins;
  std::vector<TableMeta> tables;
  // keyedSelect's: the stored tables whose rowids stand in the SQLite columns from keyColumn on.
  std::vector<std::string> keyTables;
  int keyColumn = 0;
  // keyedSelect's: the same columns from the same FROM for the one row whose rowids the last
  // keyTables.size() bindings hold (no WHERE, order or limit: which rows belong was settled
  // when the cursor opened); "" where the rows cannot be read again one by one (a window
  // function's value depends on the rows around it).
  std::string refetchSql;
};

struct SourceColumn {
  std::string name;
  tsql::DataType type;
  bool nullable = true;
  std::string sql;  // sN."cK"
  int colid = 0;    // the column of Source::table it reads; 0 for a derived table's or a view's
};

struct Source {
  std::string exposed;  // alias, or the table name as written
  std::vector<SourceColumn> columns;
  // A user table read directly, and its rows' rowid in the statement's SQL ("" while the table
  // has no SQLite table, so no rows).
  std::optional<TableMeta> table;
  std::string rowid;

  // Every column of a stored table, read through `alias`.
  void addColumnsOf(const TableMeta& table, const std::string& alias);
  // Every column of a query read as a derived table `alias` (its columns c1, c2, ...).
  void addColumnsOf(const TranslatedSelect& query, const std::string& alias);
};

struct Scope {
  std::vector<Source> sources;
  const Scope* outer = nullptr;
};


// A name resolved to a user table, with the way the statement wrote it (for messages).
struct ResolvedTable {
  TableMeta table;
  std::string written;
};

class Translator {
 public:
  // Expressions and joins nest at most this deep (191 beyond): the translation recurses once
  // a level, and SQLite refuses expressions deeper than 1000. AND/OR chains are flattened and
  // do not count.
  static constexpr int kMaxDepth = 1000;
  // Parameters bound per statement; SQLite allows 32,766. Values beyond are written into the
  // SQL as literals built from the value itself (numbers, hex text), never from client text.
  static constexpr size_t kMaxBindings = 32000;

  Translator(Catalog& catalog, SessionSnapshot session);

  // Parameters in the order of their ?N numbers.
  const std::vector<Cell>& bindings() const { return bindings_; }
  const SessionSnapshot& session() const { return session_; }
  Catalog& catalog() const { return catalog_; }

  Typed expr(const tsql::Expr& e, const Scope& scope);
  TranslatedSelect select(const tsql::Select& s, const Scope* outer = nullptr);
  // The WITH list before a statement, in scope for everything this translator translates from
  // now on (239 for a name given twice), and its OPTION (MAXRECURSION n).
  void useWith(const std::vector<tsql::CommonTableExpr>& ctes, std::optional<int> maxRecursion);
  // A statement's own result: as select(), with each column's origin and, after its columns,
  // the text pointers of the text, ntext and image columns it reads from tables. `browse`
  // (FOR BROWSE): the tables' unique key columns not asked for follow as hidden columns.
  TranslatedSelect resultSelect(const tsql::Select& s, bool browse = false);
  // TEXTPTR(column): the text pointer of a text, ntext or image column of a table; 8116 for
  // another type.
  Typed textPointer(const tsql::Expr& column, const Scope& scope);
  // A server cursor's query: as select(), and where each row comes from one row of each table
  // of its FROM (no DISTINCT, GROUP BY, aggregate or UNION), those rows' rowids after it.
  TranslatedSelect keyedSelect(const tsql::Select& s);
  // An aggregate's translation tells of itself: its query's rows are groups, not table rows.
  void noteAggregate() { ++aggregates_; }
  // Every stored table the statements translated so far read, as (database id, table id), in
  // the order met; a table read twice is there twice.
  const std::vector<std::pair<int64_t, int64_t>>& tablesRead() const { return tablesRead_; }

  // SQL converting `e` to `to`; no call when nothing changes.
  std::string convert(const Typed& e, const tsql::DataType& to, ConvertMode mode, int style = 0);
  // `e` as written to `column`: converted as assignment converts, without its trailing blanks
  // (or zero bytes) where the column was created under ANSI_PADDING OFF.
  std::string assign(const Typed& e, const ColumnMeta& column);

  // The database a name's database part selects (current when empty); 208 with the whole
  // name when it does not exist.
  int64_t databaseOf(const tsql::QualifiedName& name);
  // As databaseOf, nullopt instead of 208.
  std::optional<int64_t> databaseIfAny(const tsql::QualifiedName& name);
  // The schema a name's schema part selects in `dbid`: dbo when empty (`t`, `db..t`), nullopt
  // when the database has no such schema.
  std::optional<int64_t> schemaOf(const tsql::QualifiedName& name, int64_t dbid);
  // The schema a new object goes into; the server refuses a schema that does not exist with
  // 2760 rather than 208.
  int64_t existingSchema(const tsql::QualifiedName& name, int64_t dbid);
  // `@t` as the name of its table in tempdb (1087 when the batch declared no table variable
  // @t); any other name as it is.
  tsql::QualifiedName tableName(const tsql::QualifiedName& name) const;
  // The user table a name denotes; nullopt when its database, schema or table is missing.
  std::optional<TableMeta> findUserTable(const tsql::QualifiedName& name);
  // As findUserTable, but 208 with the name as written when it denotes nothing.
  ResolvedTable userTable(const tsql::QualifiedName& name);
  std::string bind(Cell value);
  std::string newAlias();
  // A FROM item as SQL, its tables' columns added to `scope`: MERGE's USING source.
  void tableSource(const tsql::TableRef& ref, Scope& scope, std::string& sql) { tableRef(ref, scope, sql); }

  static std::string written(const tsql::QualifiedName& name);

 private:
  // One member per kind of expression; expr() visits them (translate_expr.cpp).
  // translate_literal.cpp
  Typed literal(const tsql::LiteralExpr& e);
  Typed variable(const std::string& name);
  // translate_operator.cpp
  Typed unary(const tsql::UnaryExpr& e, const Scope& scope);
  std::string operand(const Typed& t, const tsql::DataType& result);
  Typed arithmetic(const tsql::Expr& e, const Scope& scope);  // a chain of ArithmeticExpr
  struct Chain;
  Typed arithmeticStep(const std::string& op, Typed a, const Typed& b, Chain& chain);
  static void closeConcat(Typed& t, Chain& chain);
  Typed comparison(const tsql::ComparisonExpr& e, const Scope& scope);
  std::string compare(const Typed& a, const std::string& op, const Typed& b);
  Typed logical(const tsql::Expr& e, const Scope& scope);  // a chain of one LogicalExpr::Op
  Typed negation(const tsql::NotExpr& e, const Scope& scope);
  Typed isNull(const tsql::IsNullExpr& e, const Scope& scope);
  Typed like(const tsql::LikeExpr& e, const Scope& scope);
  Typed between(const tsql::BetweenExpr& e, const Scope& scope);
  Typed inList(const tsql::InListExpr& e, const Scope& scope);
  // translate_case.cpp, translator.cpp, translate_function.cpp
  Typed caseExpr(const tsql::CaseExpr& e, const Scope& scope);
  Typed cast(const tsql::CastExpr& e, const Scope& scope);
  Typed function(const tsql::FunctionExpr& e, const Scope& scope);
  // translate_window.cpp: a function's window as SQL, " OVER (...)".
  std::string window(const tsql::WindowSpec& w, const Scope& scope);
  // Where a window function may stand in what is being translated: in the select list and the
  // ORDER BY of a query, not in its other clauses (4108) nor inside another window function's
  // or an aggregate's arguments (4109).
  enum class Windows : uint8_t { Refused, Allowed, InWindow, InAggregate };
  // Sets where windows may stand for as long as it lives.
  class WindowPlace {
   public:
    WindowPlace(Windows& place, Windows now) : place_(place), before_(place) { place = now; }
    ~WindowPlace() { place_ = before_; }
    WindowPlace(const WindowPlace&) = delete;
    WindowPlace& operator=(const WindowPlace&) = delete;

   private:
    Windows& place_;
    Windows before_;
  };
  // translate_select.cpp
  Typed column(const tsql::QualifiedName& name, const Scope& scope);
  struct Found {
    const Source* source;
    const SourceColumn* column;
  };
  Found findColumn(const tsql::QualifiedName& name, const Scope& scope);
  Typed inSubquery(const tsql::InSubqueryExpr& e, const Scope& scope);
  Typed exists(const tsql::ExistsExpr& e, const Scope& scope);
  Typed scalarSubquery(const tsql::SubqueryExpr& e, const Scope& scope);
  void tableRef(const tsql::TableRef& ref, Scope& scope, std::string& sql);
  TranslatedSelect view(const ObjectMeta& view);
  TranslatedSelect values(const tsql::TableRef& ref, const Scope* outer);
  static void nameColumns(std::vector<ColumnInfo>& columns, const std::vector<std::string>& names,
                          const std::string& table);
  // The recursive member being translated, and the alias its reference to the CTE got.
  struct RecursiveMember {
    size_t cte = 0;
    std::string alias;
  };
  // `recursive`: the select is that member.
  // `result`: resultSelect's origins, pointers and (`browse`) hidden key columns.
  TranslatedSelect simpleSelect(const tsql::Select& s, const Scope* outer, bool withOrder,
                                RecursiveMember* recursive = nullptr, bool result = false, bool browse = false);
  void addOrigins(TranslatedSelect& out, std::vector<std::string>& itemSql, const Scope& scope,
                  const std::vector<Found>& found, bool browse, bool keyed);
  TranslatedSelect chain(const tsql::Select& s, size_t operands, const Scope* outer);
  TranslatedSelect operand(const tsql::Select& s, const Scope* outer);
  std::string rowLimit(const tsql::Expr* top, const tsql::Expr* offset, const tsql::Expr* fetch,
                       const Scope& scope);
  // translate_with.cpp
  std::optional<size_t> visibleCte(const tsql::QualifiedName& name) const;
  TranslatedSelect cteQuery(size_t index);
  TranslatedSelect recursiveCte(size_t index);
  std::string recursiveReference(size_t index, const std::string& alias, Source& source);
  std::string recursionLevel(const std::string& alias) const;
  std::string orderBy(const std::vector<tsql::OrderItem>& items, const Scope* scope,
                      std::vector<ColumnInfo>& columns, const std::vector<std::string>& itemSql);

  Catalog& catalog_;
  SessionSnapshot session_;
  std::vector<Cell> bindings_;
  int aliases_ = 0;
  int depth_ = 0;  // nesting of the expression or FROM item being translated
  std::size_t translated_ = 0;  // expressions translated so far, for the looks at stopRequested
  // Views inside views, as deep as SQL Server allows (32).
  static constexpr int kMaxViewNesting = 32;
  int viewDepth_ = 0;
  // The statement's CTEs in scope, in the order written.
  struct CteEntry {
    const tsql::CommonTableExpr* definition = nullptr;
    // While its members are translated: the SQLite name of the recursive table, and the
    // anchor's columns (empty while the anchor itself is translated).
    std::string table;
    std::vector<ColumnInfo> columns;
  };
  std::vector<CteEntry> ctes_;
  int maxRecursion_ = 100;  // SQL Server's default
  // Each reference to a CTE translates its query again, so CTEs that each read the one before
  // twice grow the statement twofold a level: past this many readings it is refused (8623).
  static constexpr size_t kMaxCteReadings = 10000;
  size_t cteReadings_ = 0;
  RecursiveMember* member_ = nullptr;  // whose FROM is being translated, if a recursive member's
  bool keysWanted_ = false;  // keyedSelect: the next simpleSelect adds the keys
  int aggregates_ = 0;
  int windowCalls_ = 0;  // window functions translated so far
  Windows windows_ = Windows::Refused;
  std::vector<std::pair<int64_t, int64_t>> tablesRead_;
};

// A string-typed SQL expression compared under the server collation.
std::string collated(const std::string& sql);
// An expression of `type` as it orders, groups and compares: strings under the server
// collation, decimals (canonical text) numerically, datetimeoffset by its UTC instant,
// anything else as SQLite has it.
std::string ordered(const std::string& sql, const tsql::DataType& type);
// A stored module's text parsed as it was when it was made: under its QUOTED_IDENTIFIER.
std::variant<tsql::Batch, tsql::SyntaxError> parseModule(const ObjectMeta& module);

}  // namespace engine
