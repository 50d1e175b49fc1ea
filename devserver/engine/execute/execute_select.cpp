// SELECT, and SELECT ... INTO a new table: the query translated once and run as one SQLite
// statement, its rows streamed to the sink as they come. Text, ntext and image values read
// from a table carry their text pointers; a computed one describes with the length @@TEXTSIZE
// gives it. FOR BROWSE adds the tables' key columns and says where each column comes from.

#include "engine/execute/executor.h"

#include <memory>
#include <utility>

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include <climits>

#include "engine/values/types.h"
#include "engine/values/value_reader.h"

namespace engine {
namespace {

// The columns as the client sees them: a computed text, ntext or image value holds at most
// @@TEXTSIZE bytes.
std::vector<ColumnInfo> described(const TranslatedSelect& q, int64_t textSize) {
  std::vector<ColumnInfo> columns = q.columns;
  if (textSize >= INT32_MAX) return columns;
  for (size_t i = 0; i < columns.size() && i < q.origins.size(); ++i) {
    tsql::DataType& type = columns[i].type;
    if (q.origins[i].computed && types::isLob(type.id)) type.length = static_cast<int>(textSize);
  }
  return columns;
}

BrowseInfo browseInfo(const TranslatedSelect& q) {
  BrowseInfo info;
  for (const TableMeta& t : q.tables) info.tables.push_back(t.name);
  for (size_t i = 0; i < q.origins.size(); ++i) {
    const ColumnOrigin& o = q.origins[i];
    BrowseColumn c;
    c.table = o.table;
    c.expression = o.computed;
    c.key = o.key;
    c.hidden = o.hidden;
    if (o.table) {
      for (const ColumnMeta& m : q.tables[o.table - 1].columns) {
        if (m.colid == o.colid && m.name != q.columns[i].name) c.realName = m.name;
      }
    }
    info.columns.push_back(std::move(c));
  }
  return info;
}

// A cursor's tables and the origins of its columns, as the client is told them, and what it
// may change: each column of a table that is not its IDENTITY, that FOR UPDATE OF names where
// it names any, unless the cursor is FOR READ ONLY. Tables never written have no rows to keep.
void describeCursor(const TranslatedSelect& q, const tsql::CursorUse& use, std::vector<ColumnInfo>& columns,
                    CursorSource& source) {
  source.tables = q.keyTables;
  source.use = use;
  source.browse = {};
  std::vector<int> number(q.tables.size(), 0);  // q.tables' place -> 1-based into source.tables
  for (size_t t = 0, k = 0; t < q.tables.size(); ++t) {
    if (!q.tables[t].stored) continue;
    number[t] = static_cast<int>(++k);
    source.browse.tables.push_back(q.tables[t].name);
  }
  for (size_t i = 0; i < columns.size() && i < q.origins.size(); ++i) {
    const ColumnOrigin& o = q.origins[i];
    BrowseColumn c;
    c.expression = o.computed;
    const TableMeta* table = o.table ? &q.tables[o.table - 1] : nullptr;
    if (table) c.table = number[o.table - 1];
    const ColumnMeta* column = nullptr;
    for (size_t m = 0; table && m < table->columns.size(); ++m)
      if (table->columns[m].colid == o.colid) column = &table->columns[m];
    if (column && column->name != columns[i].name) c.realName = column->name;
    columns[i].identity = column && table->identity && table->identity->colid == column->colid;
    bool listed = use.columns.empty();
    for (const std::string& u : use.columns) listed = listed || (column && compareCi(u, column->name) == 0);
    columns[i].updatable = c.table && column && !columns[i].identity && listed &&
                           use.kind != tsql::CursorUse::Kind::ReadOnly;
    source.browse.columns.push_back(std::move(c));
  }
}

// The SQLite columns of the text pointers, per column (-1: none).
std::vector<int> textPointers(const TranslatedSelect& q) {
  std::vector<int> pointers(q.columns.size(), -1);
  for (size_t i = 0; i < q.columns.size() && i < q.origins.size(); ++i) pointers[i] = q.origins[i].pointer;
  return pointers;
}

// The statement's current row as the client gets it: text, ntext and image values read from
// a table carry their text pointers.
void readRow(const Statement& s, const std::vector<ColumnInfo>& columns, const std::vector<int>& pointers, Row& row) {
  for (size_t i = 0; i < columns.size(); ++i) {
    row[i] = toValue(s.column(static_cast<int>(i)), columns[i].type);
    if (pointers[i] >= 0 && !row[i].isNull()) {
      Cell pointer = s.column(pointers[i]);
      unsigned __int128 bytes = 0;
      for (size_t b = pointer.s.size(); b-- > 0;) bytes = (bytes << 8) | static_cast<uint8_t>(pointer.s[b]);
      row[i].unscaled = static_cast<__int128>(bytes);
    }
  }
}

}  // namespace

void refetchRows(SqliteDb& db, const CursorRefetch& refetch, const std::vector<std::vector<int64_t>>& keys,
                 size_t first, size_t count, std::vector<std::optional<Row>>& rows) {
  rows.assign(count, std::nullopt);
  if (count == 0) return;
  // Outside a transaction each row would take and drop the file lock on its own: one read
  // transaction holds it for them all.
  struct ReadTransaction {
    SqliteDb& db;
    const bool own = !db.inTransaction();
    explicit ReadTransaction(SqliteDb& d) : db(d) {
      if (own) db.exec("BEGIN");
    }
    ~ReadTransaction() {
      if (own && db.inTransaction()) sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
  } reading(db);
  Statement s(db.handle(), refetch.sql, refetch.bindings);
  // The keys' placeholders come last in the text, so they are the statement's last.
  const int firstKey = sqlite3_bind_parameter_count(s.handle()) - static_cast<int>(refetch.keys) + 1;
  for (size_t r = 0; r < count && first + r < keys.size(); ++r) {
    const std::vector<int64_t>& key = keys[first + r];
    for (size_t k = 0; k < refetch.keys && k < key.size(); ++k) {
      s.bind(firstKey + static_cast<int>(k), key[k] != 0 ? Cell::integer(key[k]) : Cell::null());
    }
    if (s.step()) {
      Row row(refetch.columns.size());
      readRow(s, refetch.columns, refetch.pointers, row);
      rows[r] = std::move(row);
    }
    sqlite3_reset(s.handle());  // the statement's own bindings stay
  }
}

void Executor::run(const tsql::SelectStmt& stmt) {
  if (assignsVariables(*stmt.query)) {
    assignVariables(*stmt.query);
    return;
  }
  if (stmt.query->into) {
    selectInto(*stmt.query);
    return;
  }
  // FOR UPDATE and FOR READ ONLY belong to a cursor's SELECT.
  CursorSource* source = std::exchange(cursorSource_, nullptr);
  if (stmt.cursorUse.kind != tsql::CursorUse::Kind::None && !source && !formatOnly()) {
    fail(1003, {std::to_string(line_), stmt.cursorUse.kind == tsql::CursorUse::Kind::Update ? "FOR UPDATE" : "FOR READ ONLY",
                "DECLARE CURSOR"});
  }
  Translator tr = translator();
  TranslatedSelect q = source ? tr.keyedSelect(*stmt.query) : tr.resultSelect(*stmt.query, stmt.forBrowse);
  std::vector<ColumnInfo> columns = described(q, session_.options.textSize);
  if (source) describeCursor(q, stmt.cursorUse, columns, *source);
  auto describe = [&] {
    sink_.columns(columns);
    if (stmt.forBrowse && !q.origins.empty()) sink_.browseInfo(browseInfo(q));
  };
  if (formatOnly()) {
    describe();
    done(false);
    return;
  }
  const std::vector<int> pointers = textPointers(q);
  if (source && !q.refetchSql.empty() && !q.keyTables.empty()) {
    source->refetch = std::make_shared<const CursorRefetch>(
        CursorRefetch{q.refetchSql, tr.bindings(), q.columns, pointers, q.keyTables.size()});
  }
  Statement s(session_.db->handle(), q.sql, tr.bindings());
  describe();
  uint64_t rows = 0;
  Row row(q.columns.size());
  while (s.step()) {
    readRow(s, q.columns, pointers, row);
    if (source && !q.keyTables.empty()) {
      std::vector<int64_t>& keys = source->keys.emplace_back(q.keyTables.size());
      for (size_t k = 0; k < keys.size(); ++k) keys[k] = s.column(q.keyColumn + static_cast<int>(k)).i;
    }
    sink_.row(row);
    ++rows;
    if (sink_.cancelled()) break;
  }
  session_.rowCount = static_cast<int64_t>(rows);
  if (session_.notification) subscribe(tr.tablesRead(), *stmt.query);
  done(true, rows);
}

void Executor::selectInto(const tsql::Select& query) {
  Translator tr = translator();
  const tsql::QualifiedName& target = *query.into;
  int64_t dbid = tr.databaseOf(target);
  int64_t uid = tr.existingSchema(target, dbid);
  if (session_.catalog->findTable(dbid, uid, target.object())) fail(2714, {target.object()});
  TranslatedSelect q = tr.select(query);
  std::vector<ColumnMeta> columns;
  for (const ColumnInfo& c : q.columns) {
    if (c.name.empty()) fail(1038, {"An object or column name is missing or empty."});
    tsql::DataType type = c.type;
    if (types::isString(type.id) && type.length == 0) type.length = 1;
    columns.push_back(ColumnMeta{c.name, type, c.nullable, 0});
  }
  const int64_t rows = session_.db->atomically([&] {
    TableMeta t = session_.catalog->createTable(dbid, uid, target.object(), columns);
    session_.catalog->store(t);
    return write("INSERT INTO " + t.sqlName() + " SELECT * FROM (" + q.sql + ")", tr.bindings(), &t,
                 "INSERT");
  });
  ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

}  // namespace engine
