// The run steps of the cursor procedures (see cursors.h) and the connection's cursor store.
//
// Parameters are read by position as the drivers send them (MS-TDS 2.2.6.6 and the
// procedures' documentation); a missing optional one takes SQL Server's default.

#include "server/rpc/cursors.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "server/rpc/parameters.h"
#include "server/rpc/rpc_call.h"

namespace devserver::rpc {
namespace {

// Cursor and column names compare as SQL Server's default collation compares them: case aside.
bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// What WHERE CURRENT OF finds of the cursor's row `row` (0-based).
engine::CursorPosition rowPosition(const Cursor& cursor, std::size_t row) {
  engine::CursorPosition at;
  at.tables = cursor.source.tables;
  if (row < cursor.source.keys.size()) at.keys = cursor.source.keys[row];
  at.readOnly = cursor.concurrency == 0x1;  // READ_ONLY
  at.updatable = cursor.source.use.columns;
  return at;
}

}  // namespace

int32_t Cursors::add(Cursor cursor) {
  if (cursors_.size() >= kMaxCursors || cursor.bytes > bytesLeft()) return 0;
  int32_t handle = next_++;
  bytes_ += cursor.bytes;
  cursors_.emplace(handle, std::move(cursor));
  return handle;
}

Cursor* Cursors::find(int32_t handle) {
  auto it = cursors_.find(handle);
  return it == cursors_.end() ? nullptr : &it->second;
}

bool Cursors::remove(int32_t handle) {
  auto it = cursors_.find(handle);
  if (it == cursors_.end()) return false;
  bytes_ -= it->second.bytes;
  cursors_.erase(it);
  return true;
}

std::size_t rowBytes(const wire::Row& row) {
  std::size_t bytes = sizeof row;
  for (const wire::Value& v : row) bytes += sizeof v + v.s.capacity();
  return bytes;
}

int32_t Cursors::prepare(PreparedCursor statement) {
  if (prepared_.size() >= kMaxCursors) return 0;
  int32_t handle = nextPrepared_++;
  prepared_.emplace(handle, std::move(statement));
  return handle;
}

const PreparedCursor* Cursors::prepared(int32_t handle) const {
  auto it = prepared_.find(handle);
  return it == prepared_.end() ? nullptr : &it->second;
}

bool Cursors::unprepare(int32_t handle) { return prepared_.erase(handle) > 0; }

void Cursors::clear() {
  cursors_.clear();
  prepared_.clear();
  bytes_ = 0;
}

Cursor* Cursors::named(const std::string& name) {
  for (auto& [handle, cursor] : cursors_)
    if (!cursor.name.empty() && equalNoCase(cursor.name, name)) return &cursor;
  return nullptr;
}

std::optional<std::size_t> Cursors::currentRow(const Cursor& cursor) {
  const int64_t row = cursor.start + cursor.positioned - 1;
  if (cursor.start < 1 || row < cursor.start || row >= cursor.start + cursor.rowsetSize ||
      row > static_cast<int64_t>(cursor.rows.size()) || cursor.deleted[static_cast<std::size_t>(row - 1)])
    return std::nullopt;
  return static_cast<std::size_t>(row - 1);
}

std::optional<engine::CursorPosition> Cursors::position(const std::string& name, int& error) {
  const Cursor* cursor = named(name);
  if (!cursor) {
    error = 16916;
    return std::nullopt;
  }
  auto row = currentRow(*cursor);
  if (!row) {
    error = 16930;
    return std::nullopt;
  }
  return rowPosition(*cursor, *row);
}

void Cursors::currentRowChanged(const std::string& name, bool deleted) {
  Cursor* cursor = named(name);
  auto row = cursor ? currentRow(*cursor) : std::nullopt;
  if (row && deleted) cursor->deleted[*row] = true;
}

namespace {

// @scrollopt and @ccopt bits (sp_cursoropen's documentation).
constexpr int32_t kKeyset = 0x1, kDynamic = 0x2, kForwardOnly = 0x4, kStatic = 0x8, kFastForward = 0x10;
constexpr int32_t kScrollTypes = 0x1F;
constexpr int32_t kParameterized = 0x1000;
constexpr int32_t kReadOnly = 0x1;
constexpr int32_t kConcurrencyTypes = 0xF;
// @fetchtype values (sp_cursorfetch).
constexpr int32_t kFirst = 0x1, kNext = 0x2, kPrev = 0x4, kLast = 0x8, kAbsolute = 0x10, kRelative = 0x20,
                  kRefresh = 0x80, kInfo = 0x100;
// @optype values (sp_cursor).
constexpr int32_t kUpdate = 0x1, kDelete = 0x2, kInsert = 0x4, kSetPosition = 0x20;
// ROWSTAT values (sp_cursorfetch).
constexpr int64_t kFetchSucceeded = 0x1, kFetchMissing = 0x2;
// sp_cursoroption codes.
constexpr int32_t kCursorName = 2, kScrollOpt = 4, kCcOpt = 5;

engine::Message cursorMessage(int number, int severity, const std::string& text) {
  engine::Message m;
  m.number = number;
  m.severity = severity;
  m.text = text;
  return m;
}

engine::Message noCursor(int64_t handle) {
  return cursorMessage(16999, 16, "Invalid cursor handle " + std::to_string(handle) + ".");
}

std::optional<int64_t> intAt(const std::vector<tds::RpcParameter>& params, std::size_t i) {
  if (i >= params.size() || params[i].value.kind != engine::Value::Kind::Integer) return std::nullopt;
  return params[i].value.i;
}

std::string textAt(const std::vector<tds::RpcParameter>& params, std::size_t i) {
  if (i >= params.size() || params[i].value.kind != engine::Value::Kind::Text) return "";
  return params[i].value.s;
}

// An OUTPUT int goes back only for a parameter the request passed by reference.
void sendInt(ResponseSink& sink, const std::vector<tds::RpcParameter>& params, std::size_t i, int64_t value) {
  if (i >= params.size() || (params[i].status & tds::kRpcParamByRef) == 0) return;
  tds::ReturnValueToken token;
  token.ordinal = static_cast<uint16_t>(i);
  token.name = params[i].name;
  token.type = engine::ColumnInfo{"", tsql::DataType{tsql::TypeId::Int}, true};
  engine::Value v;
  v.kind = engine::Value::Kind::Integer;
  v.i = value;
  sink.outputParameter(token, v);
}

// Holds what a statement reports so the caller can make a cursor of its one result set, or
// pass it all on when it is something else. Messages go straight through.
class Capture : public engine::BatchSink {
 public:
  struct Event {
    enum class Kind { Columns, Row, Done } kind;
    std::vector<engine::ColumnInfo> columns;
    engine::Row row;
    engine::Done done;
  };

  // Rows past `maxBytes` are dropped and `overflow` set: a cursor must not take the server's
  // memory, however large its SELECT.
  explicit Capture(ResponseSink& out, std::size_t maxBytes = SIZE_MAX) : out_(out), maxBytes_(maxBytes) {}

  void columns(const std::vector<engine::ColumnInfo>& columns) override {
    events.push_back({Event::Kind::Columns, columns, {}, {}});
    ++resultSets;
  }
  void row(const engine::Row& row) override {
    if (overflow) return;
    bytes += rowBytes(row);
    if (bytes > maxBytes_) {
      overflow = true;
      events.clear();
      return;
    }
    events.push_back({Event::Kind::Row, {}, row, {}});
  }
  void done(const engine::Done& done) override {
    failed = failed || done.error;
    events.push_back({Event::Kind::Done, {}, {}, done});
  }
  void message(const engine::Message& message) override {
    failed = failed || message.severity > 10;
    out_.message(message);
  }
  void databaseChanged(const std::string& newDb, const std::string& oldDb) override {
    out_.databaseChanged(newDb, oldDb);
  }
  bool cancelled() override { return out_.cancelled(); }
  bool attentionArrived() override { return out_.attentionArrived(); }
  void transactionChanged(engine::TransactionChange change, uint64_t descriptor) override {
    out_.transactionChanged(change, descriptor);
  }

  void replay() {
    for (const Event& e : events) {
      if (e.kind == Event::Kind::Columns) out_.columns(e.columns);
      else if (e.kind == Event::Kind::Row) out_.row(e.row);
      else out_.done(e.done);
    }
  }

  std::vector<Event> events;
  int resultSets = 0;
  bool failed = false;
  bool overflow = false;
  std::size_t bytes = 0;

 private:
  ResponseSink& out_;
  std::size_t maxBytes_;
};

std::string bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// "dbo.[t 1]" -> "[dbo].[t 1]": every part quoted, so a name can only ever name a table.
std::string quotedTableName(const std::string& name) {
  std::string out, part;
  bool inBracket = false;
  for (char c : name) {
    if (c == '[' && part.empty() && !inBracket) inBracket = true;
    else if (c == ']' && inBracket) inBracket = false;
    else if (c == '.' && !inBracket) {
      out += (part.empty() ? "" : bracketed(part)) + ".";
      part.clear();
    } else part += c;
  }
  return out + bracketed(part);
}

// The table after the statement's first FROM outside quotes: the target of positioned changes.
std::string baseTable(const std::string& statement) {
  std::string upper = statement;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char quote = 0;
  for (std::size_t i = 0; i + 4 <= upper.size(); ++i) {
    char c = upper[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    bool wordStart = i == 0 || !(std::isalnum(static_cast<unsigned char>(upper[i - 1])) || upper[i - 1] == '_');
    bool wordEnd = i + 4 == upper.size() || std::isspace(static_cast<unsigned char>(upper[i + 4]));
    if (!wordStart || !wordEnd || upper.compare(i, 4, "FROM") != 0) continue;
    std::size_t j = i + 4;
    while (j < statement.size() && std::isspace(static_cast<unsigned char>(statement[j]))) ++j;
    std::size_t k = j;
    bool inBracket = false;
    while (k < statement.size()) {
      char d = statement[k];
      if (d == '[') inBracket = true;
      else if (d == ']') inBracket = false;
      else if (!inBracket && !(std::isalnum(static_cast<unsigned char>(d)) || d == '_' || d == '#' || d == '.' ||
                               d == '$' || d == '@'))
        break;
      ++k;
    }
    return statement.substr(j, k - j);
  }
  return "";
}

bool comparable(const engine::ColumnInfo& column) {
  using tsql::TypeId;
  TypeId id = column.type.id;
  return !column.name.empty() && id != TypeId::Text && id != TypeId::NText && id != TypeId::Image;
}

// "WHERE [k] = @k0 AND [c] IS NULL": the row as it was fetched.
std::string rowCondition(const Cursor& cursor, const engine::Row& row, std::vector<engine::Parameter>& params) {
  std::string where;
  for (std::size_t i = 0; i < cursor.columns.size() && i < row.size(); ++i) {
    const engine::ColumnInfo& column = cursor.columns[i];
    if (!comparable(column)) continue;
    where += where.empty() ? " WHERE " : " AND ";
    if (row[i].isNull()) {
      where += bracketed(column.name) + " IS NULL";
      continue;
    }
    std::string name = "@__key" + std::to_string(i);
    where += bracketed(column.name) + " = " + name;
    params.push_back(engine::Parameter{name, column.type, row[i], ""});
  }
  return where;
}

// One row of a cursor as WHERE CURRENT OF finds it: sp_cursor's change on a row with keys
// runs as UPDATE or DELETE ... WHERE CURRENT OF, with this as the session's cursors.
class OneRow final : public engine::CursorDirectory {
 public:
  OneRow(Cursor& cursor, std::size_t row) : cursor_(cursor), row_(row) {}
  std::optional<engine::CursorPosition> position(const std::string&, int&) override {
    return rowPosition(cursor_, row_);
  }
  void currentRowChanged(const std::string&, bool deleted) override {
    if (deleted) cursor_.deleted[row_] = true;
  }

 private:
  Cursor& cursor_;
  std::size_t row_;
};

struct CursorRunner {
  RunContext& c;
  std::vector<tds::RpcParameter>& p;

  // Where an open finds its statement and values, and where its OUTPUT values go: the
  // positions differ between sp_cursoropen, sp_cursorexecute and sp_cursorprepexec.
  struct OpenPlan {
    std::string procedure;
    std::string statement;
    std::string declaration;
    std::size_t firstValue = 0;
    int32_t scroll = kKeyset;
    int32_t concurrency = kReadOnly;
    std::size_t cursorOut = 0, scrollOut = 0, ccOut = 0, rowcountOut = 0;
  };

  void open() {
    OpenPlan plan;
    plan.procedure = "sp_cursoropen";
    plan.statement = textAt(p, 1);
    plan.scroll = static_cast<int32_t>(intAt(p, 2).value_or(kKeyset));
    plan.concurrency = static_cast<int32_t>(intAt(p, 3).value_or(kReadOnly));
    // Values follow only a statement marked as parameterized.
    plan.declaration = plan.scroll & kParameterized ? textAt(p, 5) : "";
    plan.firstValue = plan.scroll & kParameterized ? 6 : p.size();
    plan.cursorOut = 0, plan.scrollOut = 2, plan.ccOut = 3, plan.rowcountOut = 4;
    openCursor(plan);
  }

  void openCursor(const OpenPlan& plan) {
    std::vector<engine::Parameter> bound;
    if (plan.firstValue < p.size()) {
      std::vector<tds::RpcParameter> values(p.begin() + static_cast<std::ptrdiff_t>(plan.firstValue), p.end());
      auto b = bindValues(std::move(values), declaredParameters(plan.declaration));
      if (!b) return fail(c.sink, engine::message(8144, {plan.procedure}, 1));
      bound = std::move(*b);
    }
    Capture capture(c.sink, c.cursors.bytesLeft());
    engine::CursorSource source;
    c.session.openCursor(plan.statement, bound, capture, source);
    if (capture.overflow) {
      sendInt(c.sink, p, plan.cursorOut, 0);
      return fail(c.sink, engine::message(701, {"default"}, 1));
    }
    if (capture.failed || capture.resultSets != 1) {
      // Not one SELECT: SQL Server runs it as it is and opens no cursor.
      if (!capture.failed) c.sink.message(cursorMessage(16954, 10, "Executing SQL directly; no cursor."));
      capture.replay();
      sendInt(c.sink, p, plan.cursorOut, 0);
      return;
    }
    Cursor cursor;
    cursor.statement = plan.statement;
    cursor.table = baseTable(plan.statement);
    cursor.scrollOption = givenScroll(plan.scroll);
    cursor.concurrency = plan.concurrency & kConcurrencyTypes;
    if (cursor.concurrency == 0 || source.use.kind == tsql::CursorUse::Kind::ReadOnly) cursor.concurrency = kReadOnly;
    cursor.source = std::move(source);
    for (Capture::Event& e : capture.events) {
      if (e.kind == Capture::Event::Kind::Columns) cursor.columns = std::move(e.columns);
      else if (e.kind == Capture::Event::Kind::Row) cursor.rows.push_back(std::move(e.row));
    }
    cursor.deleted.assign(cursor.rows.size(), false);
    cursor.bytes = capture.bytes + cursor.source.keys.size() * (sizeof(std::vector<int64_t>) +
                                                                cursor.source.tables.size() * sizeof(int64_t));
    if (cursor.concurrency == kReadOnly)
      for (engine::ColumnInfo& column : cursor.columns) column.updatable = false;
    const int32_t concurrency = cursor.concurrency;
    const int64_t count = static_cast<int64_t>(cursor.rows.size());
    const int32_t given = cursor.scrollOption;
    describe(cursor);
    engine::Done d;
    d.inProc = true;
    c.sink.done(d);
    int32_t handle = c.cursors.add(std::move(cursor));
    if (handle == 0) return fail(c.sink, cursorMessage(16999, 16, "Too many cursors are open on this connection."));
    sendInt(c.sink, p, plan.cursorOut, handle);
    sendInt(c.sink, p, plan.scrollOut, given | (plan.scroll & ~kScrollTypes));
    sendInt(c.sink, p, plan.ccOut, concurrency | (plan.concurrency & ~kConcurrencyTypes));
    // Only a cursor that knows its rows up front reports how many.
    sendInt(c.sink, p, plan.rowcountOut, given & (kKeyset | kStatic) ? count : -1);
  }

  // Where a stored table stands behind a cursor's rows, its result sets are SQL Server's: the
  // columns and a hidden ROWSTAT, then the tables they are from and their names there (TABNAME,
  // COLINFO), which drivers send back in sp_cursor. Without one, the columns alone.
  static bool hasRowStatus(const Cursor& cursor) { return !cursor.source.browse.tables.empty(); }

  void describe(const Cursor& cursor) {
    if (!hasRowStatus(cursor)) return c.sink.columns(cursor.columns);
    std::vector<engine::ColumnInfo> columns = cursor.columns;
    columns.push_back(engine::ColumnInfo{"ROWSTAT", tsql::DataType{tsql::TypeId::Int}, false});
    c.sink.columns(columns);
    engine::BrowseInfo browse = cursor.source.browse;
    engine::BrowseColumn status;
    status.expression = status.hidden = true;
    browse.columns.push_back(status);
    c.sink.browseInfo(browse);
  }

  static engine::Value rowStatus(int64_t status) {
    engine::Value v;
    v.kind = engine::Value::Kind::Integer;
    v.i = status;
    return v;
  }

  // sp_cursorprepare @handle OUTPUT, @params, @stmt, @options, @scrollopt OUTPUT, @ccopt OUTPUT
  void prepare() {
    PreparedCursor prepared{textAt(p, 2), textAt(p, 1), static_cast<int32_t>(intAt(p, 4).value_or(kKeyset)),
                            static_cast<int32_t>(intAt(p, 5).value_or(kReadOnly))};
    int32_t handle = c.cursors.prepare(prepared);
    if (handle == 0) return fail(c.sink, cursorMessage(16999, 16, "Too many prepared cursors on this connection."));
    sendInt(c.sink, p, 0, handle);
    sendInt(c.sink, p, 4, givenScroll(prepared.scroll) | (prepared.scroll & ~kScrollTypes));
    sendInt(c.sink, p, 5, prepared.concurrency);
  }

  // sp_cursorexecute @handle, @cursor OUTPUT, @scrollopt OUTPUT, @ccopt OUTPUT, @rowcount OUTPUT, values
  void execute() {
    auto handle = intAt(p, 0);
    const PreparedCursor* prepared = handle ? c.cursors.prepared(static_cast<int32_t>(*handle)) : nullptr;
    if (!prepared) return fail(c.sink, noCursor(handle.value_or(0)));
    OpenPlan plan;
    plan.procedure = "sp_cursorexecute";
    plan.statement = prepared->statement;
    plan.declaration = prepared->declaration;
    plan.firstValue = 5;
    // The options given now, where given, else the prepared ones.
    plan.scroll = static_cast<int32_t>(intAt(p, 2).value_or(prepared->scroll));
    plan.concurrency = static_cast<int32_t>(intAt(p, 3).value_or(prepared->concurrency));
    plan.cursorOut = 1, plan.scrollOut = 2, plan.ccOut = 3, plan.rowcountOut = 4;
    openCursor(plan);
  }

  // sp_cursorprepexec @handle OUTPUT, @cursor OUTPUT, @params, @stmt, @options, @scrollopt OUTPUT,
  // @ccopt OUTPUT, @rowcount OUTPUT, values
  void prepareExecute() {
    PreparedCursor prepared{textAt(p, 3), textAt(p, 2), static_cast<int32_t>(intAt(p, 5).value_or(kKeyset)),
                            static_cast<int32_t>(intAt(p, 6).value_or(kReadOnly))};
    int32_t handle = c.cursors.prepare(prepared);
    if (handle == 0) return fail(c.sink, cursorMessage(16999, 16, "Too many prepared cursors on this connection."));
    OpenPlan plan;
    plan.procedure = "sp_cursorprepexec";
    plan.statement = prepared.statement;
    plan.declaration = prepared.declaration;
    plan.firstValue = 8;
    plan.scroll = prepared.scroll;
    plan.concurrency = prepared.concurrency;
    plan.cursorOut = 1, plan.scrollOut = 5, plan.ccOut = 6, plan.rowcountOut = 7;
    openCursor(plan);
    sendInt(c.sink, p, 0, handle);
  }

  void unprepare() {
    auto handle = intAt(p, 0);
    if (!handle || !c.cursors.unprepare(static_cast<int32_t>(*handle))) fail(c.sink, noCursor(handle.value_or(0)));
  }

  // The type the cursor is served as: a dynamic cursor becomes keyset.
  static int32_t givenScroll(int32_t asked) {
    int32_t type = asked & kScrollTypes;
    if (type & kStatic) return kStatic;
    if (type & kKeyset) return kKeyset;
    if (type & kDynamic) return kKeyset;
    if (type & kFastForward) return kFastForward;
    if (type & kForwardOnly) return kForwardOnly;
    return kKeyset;
  }

  Cursor* cursorAt0() {
    auto handle = intAt(p, 0);
    Cursor* cursor = handle ? c.cursors.find(static_cast<int32_t>(*handle)) : nullptr;
    if (!cursor) fail(c.sink, noCursor(handle.value_or(0)));
    return cursor;
  }

  void fetch() {
    Cursor* cursor = cursorAt0();
    if (!cursor) return;
    int32_t type = static_cast<int32_t>(intAt(p, 1).value_or(kNext));
    int64_t rownum = intAt(p, 2).value_or(0);
    int64_t nrows = std::max<int64_t>(0, intAt(p, 3).value_or(20));
    const int64_t count = static_cast<int64_t>(cursor->rows.size());
    if (type & kInfo) {
      sendInt(c.sink, p, 2, cursor->start > count ? 0 : cursor->start);
      sendInt(c.sink, p, 3, count);
      return;
    }
    int64_t start = newStart(*cursor, type, rownum, nrows);
    if (start < 1) start = 0;
    if (start > count) start = count + 1;
    // An empty rowset only moves the cursor: to just before the row it would start at, which
    // is how a driver positions a dynamic cursor (FIRST for no rows, then RELATIVE n).
    if (nrows == 0 && start > 0) --start;
    cursor->start = start;
    cursor->rowsetSize = std::max<int64_t>(1, nrows);
    cursor->positioned = 1;
    describe(*cursor);
    const int64_t last = start > 0 ? std::min(count, start + nrows - 1) : 0;
    // A keyset cursor reads its rows again: their values as they stand now, and a hole for
    // one deleted since (it stays one). A static cursor shows the rows as they were.
    std::vector<std::optional<engine::Row>> current;
    const bool refetched = cursor->scrollOption == kKeyset && cursor->source.refetch && last >= start;
    engine::Done d;
    d.inProc = true;
    if (refetched && !c.session.refetchCursorRows(cursor->source, static_cast<std::size_t>(start - 1),
                                                  static_cast<std::size_t>(last - start + 1), current, c.sink)) {
      d.error = true;
      c.sink.done(d);
      return;
    }
    const bool status = hasRowStatus(*cursor);
    uint64_t sent = 0;
    for (int64_t r = start; start > 0 && r <= last; ++r) {
      const auto at = static_cast<std::size_t>(r - 1);
      std::optional<engine::Row>* now = refetched ? &current[static_cast<std::size_t>(r - start)] : nullptr;
      if (now && !*now) cursor->deleted[at] = true;
      const bool missing = cursor->deleted[at];
      if (missing && !status) continue;
      // A hole has no values of its own: it shows those it had.
      engine::Row& row = now && *now && !missing ? **now : cursor->rows[at];
      if (status) row.push_back(rowStatus(missing ? kFetchMissing : kFetchSucceeded));
      c.sink.row(row);
      if (status) row.pop_back();
      ++sent;
    }
    d.hasCount = true;
    d.rowCount = sent;
    c.sink.done(d);
  }

  // The first row of the rowset a fetch asks for; out-of-range values are clamped after.
  static int64_t newStart(const Cursor& cursor, int32_t type, int64_t rownum, int64_t nrows) {
    const int64_t count = static_cast<int64_t>(cursor.rows.size());
    const int64_t at = cursor.start;
    switch (type & 0xFF) {
      case kFirst: return 1;
      case kNext: return at == 0 ? 1 : at + cursor.rowsetSize;
      case kPrev:
        if (at == 0) return 0;
        if (at > count) return count - nrows + 1 < 1 ? 1 : count - nrows + 1;
        return at - nrows < 1 ? (at > 1 ? 1 : 0) : at - nrows;
      case kLast: return count == 0 ? 0 : std::max<int64_t>(1, count - nrows + 1);
      case kAbsolute: return rownum >= 0 ? rownum : count + rownum + 1;
      case kRelative: return (at == 0 && rownum > 0 ? 0 : at) + rownum;
      case kRefresh: return at;
      default: return at == 0 ? 1 : at + cursor.rowsetSize;
    }
  }

  void close() {
    auto handle = intAt(p, 0);
    if (!handle || !c.cursors.remove(static_cast<int32_t>(*handle))) fail(c.sink, noCursor(handle.value_or(0)));
  }

  void option() {
    Cursor* cursor = cursorAt0();
    if (!cursor) return;
    int64_t code = intAt(p, 1).value_or(0);
    // TEXTPTR_ONLY and TEXTDATA change nothing here: values always come whole.
    if (code == kCursorName) cursor->name = textAt(p, 2);
    else if (code == kScrollOpt) cursor->scrollOption = givenScroll(static_cast<int32_t>(intAt(p, 2).value_or(0)));
    else if (code == kCcOpt) cursor->concurrency = static_cast<int32_t>(intAt(p, 2).value_or(kReadOnly));
  }

  void positioned() {
    Cursor* cursor = cursorAt0();
    if (!cursor) return;
    const int32_t optype = static_cast<int32_t>(intAt(p, 1).value_or(0));
    int32_t op = optype & 0x1F;
    int64_t rownum = intAt(p, 2).value_or(0);
    if (optype & kSetPosition) {
      if (rownum < 1 || rownum > cursor->rowsetSize)
        return fail(c.sink, cursorMessage(16931, 16, "There are no rows in the current fetch buffer."));
      cursor->positioned = rownum;
    }
    std::string table = textAt(p, 3);
    if (table.empty()) table = cursor->table;
    if ((op & (kUpdate | kDelete | kInsert)) == 0) return;  // REFRESH, LOCK: nothing to change
    if (table.empty() || cursor->concurrency == kReadOnly)
      return fail(c.sink, cursorMessage(16929, 16, "The cursor is READ ONLY."));
    if (op & kInsert) return insert(*cursor, table);
    int64_t first = rownum == 0 ? cursor->start : cursor->start + rownum - 1;
    int64_t last = rownum == 0 ? cursor->start + cursor->rowsetSize - 1 : first;
    for (int64_t r = first; r <= last; ++r) {
      if (r < 1 || r > static_cast<int64_t>(cursor->rows.size()) || cursor->deleted[static_cast<std::size_t>(r - 1)]) {
        if (rownum == 0) continue;
        return fail(c.sink, cursorMessage(16931, 16, "There are no rows in the current fetch buffer."));
      }
      if (!change(*cursor, table, static_cast<std::size_t>(r - 1), op)) return;
    }
  }

  // A value sp_cursor gives, and the column it goes to: the name the table knows it by, and
  // its place among the cursor's columns (npos: a name the cursor does not show).
  struct Assignment {
    std::string column;
    std::size_t shown = std::string::npos;
    engine::Parameter value;
  };

  // The values of an UPDATE or INSERT, named "@col" or "col" (a column's name in the cursor or
  // in its table), else in column order.
  std::vector<Assignment> assignments(const Cursor& cursor) {
    const std::vector<engine::BrowseColumn>& origins = cursor.source.browse.columns;
    auto tableName = [&](std::size_t k) {
      return k < origins.size() && !origins[k].realName.empty() ? origins[k].realName : cursor.columns[k].name;
    };
    std::vector<Assignment> out;
    for (std::size_t i = 4; i < p.size(); ++i) {
      std::string name = p[i].name;
      if (!name.empty() && name[0] == '@') name = name.substr(1);
      Assignment a;
      a.value = engine::Parameter{"@__value" + std::to_string(i), tds::sqlTypeOf(p[i].type), p[i].value, ""};
      if (name.empty()) {
        if (i - 4 >= cursor.columns.size()) continue;
        a.shown = i - 4;
      }
      for (std::size_t k = 0; k < cursor.columns.size() && a.shown == std::string::npos; ++k)
        if (equalNoCase(cursor.columns[k].name, name)) a.shown = k;
      for (std::size_t k = 0; k < cursor.columns.size() && a.shown == std::string::npos; ++k)
        if (equalNoCase(tableName(k), name)) a.shown = k;
      a.column = a.shown == std::string::npos ? name : tableName(a.shown);
      out.push_back(std::move(a));
    }
    return out;
  }

  bool change(Cursor& cursor, const std::string& table, std::size_t row, int32_t op) {
    // With the row's keys the change reaches that very row, through the table named or the
    // first of FROM; a cursor without them finds its row by the values fetched.
    const bool keyed = !cursor.source.tables.empty() && row < cursor.source.keys.size();
    std::vector<engine::Parameter> params;
    std::string text;
    auto values = assignments(cursor);
    if (!keyed)
      values.erase(std::remove_if(values.begin(), values.end(),
                                  [](const Assignment& a) { return a.shown == std::string::npos; }),
                   values.end());
    if (op & kUpdate) {
      if (values.empty()) return true;
      text = "UPDATE " + quotedTableName(table) + " SET ";
      for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : "") + bracketed(values[i].column) + " = " + values[i].value.name;
        params.push_back(values[i].value);
      }
    } else {
      text = "DELETE FROM " + quotedTableName(table);
    }
    Capture capture(c.sink);
    if (keyed) {
      OneRow at(cursor, row);
      c.session.setCursorDirectory(&at);
      c.session.executeWithParameters(text + " WHERE CURRENT OF [row]", params, capture);
      c.session.setCursorDirectory(&c.cursors);
    } else {
      std::vector<engine::Parameter> keys;
      const std::string where = rowCondition(cursor, cursor.rows[row], keys);
      if (!onlyOneRow(table, where, keys)) return false;
      params.insert(params.end(), keys.begin(), keys.end());
      c.session.executeWithParameters(text + where, params, capture);
    }
    capture.replay();
    if (capture.failed) return false;
    if (keyed && changedRows(capture) == 0) {
      fail(c.sink, rowGone());
      return false;
    }
    if (op & kDelete) cursor.deleted[row] = true;
    else
      for (const Assignment& a : values)
        if (a.shown != std::string::npos &&
            (a.value.value.kind == cursor.rows[row][a.shown].kind || a.value.value.isNull()))
          cursor.rows[row][a.shown] = a.value.value;
    return true;
  }

  static engine::Message rowGone() {
    return cursorMessage(16934, 16, "Optimistic concurrency check failed. The row was modified outside of this cursor.");
  }

  static uint64_t changedRows(const Capture& capture) {
    uint64_t rows = 0;
    for (const Capture::Event& e : capture.events)
      if (e.kind == Capture::Event::Kind::Done && e.done.hasCount) rows += e.done.rowCount;
    return rows;
  }

  // The values of the cursor's row must tell it apart: a change must never reach a twin row
  // the cursor did not fetch. Without a row identity to go by, such a change is refused.
  bool onlyOneRow(const std::string& table, const std::string& where, const std::vector<engine::Parameter>& keys) {
    Capture count(c.sink);
    c.session.executeWithParameters("SELECT COUNT(*) FROM " + quotedTableName(table) + where, keys, count);
    if (count.failed) {
      count.replay();
      return false;
    }
    int64_t rows = 0;
    for (const Capture::Event& e : count.events)
      if (e.kind == Capture::Event::Kind::Row && !e.row.empty()) rows = e.row[0].i;
    if (rows == 1) return true;
    if (rows == 0)
      fail(c.sink, rowGone());
    else
      fail(c.sink, cursorMessage(50000, 16,
                                 "The cursor's row has the same values as " + std::to_string(rows - 1) +
                                     " other row(s) of " + table + "; a positioned change could not tell them apart."));
    return false;
  }

  void insert(Cursor& cursor, const std::string& table) {
    auto values = assignments(cursor);
    if (values.empty()) return;
    std::string columns, names;
    std::vector<engine::Parameter> params;
    for (std::size_t i = 0; i < values.size(); ++i) {
      columns += (i ? ", " : "") + bracketed(values[i].column);
      names += (i ? ", " : "") + values[i].value.name;
      params.push_back(values[i].value);
    }
    std::string text = "INSERT INTO " + quotedTableName(table) + " (" + columns + ") VALUES (" + names + ")";
    c.session.executeWithParameters(text, params, c.sink);
  }
};

}  // namespace

void runCursor(CursorCall&& call, RunContext& context) {
  CursorRunner run{context, call.parameters};
  switch (call.procedure) {
    case CursorProcedure::Open: return run.open();
    case CursorProcedure::Fetch: return run.fetch();
    case CursorProcedure::Close: return run.close();
    case CursorProcedure::Option: return run.option();
    case CursorProcedure::Positioned: return run.positioned();
    case CursorProcedure::Prepare: return run.prepare();
    case CursorProcedure::Execute: return run.execute();
    case CursorProcedure::PrepExec: return run.prepareExecute();
    case CursorProcedure::Unprepare: return run.unprepare();
  }
}

}  // namespace devserver::rpc
