// Instance and Session over the shared server state; see engine.h.

#include <algorithm>
#include <cstdio>

#include "engine/values/collation.h"
#include "engine/engine.h"
#include "engine/execute/executor.h"
#include "engine/execute/server_state.h"
#include "engine/translate/sql_functions.h"
#include "engine/values/conversion.h"
#include "engine/values/datetime.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

namespace engine {
namespace {

// The first parameter whose name (case-insensitive) an earlier one already has: 8143.
const Parameter* suppliedTwice(const std::vector<Parameter>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (compareCi(params[i].name, params[j].name) == 0) return &params[i];
    }
  }
  return nullptr;
}

// Now, as a datetime in the engine's text.
std::string nowText() {
  datetime::Parts p = datetime::now();
  datetime::roundTo(p, tsql::TypeId::DateTime, 0);
  return datetime::storage(p, tsql::TypeId::DateTime);
}

class SessionImpl final : public Session {
 public:
  explicit SessionImpl(ServerState& server) : server_(server), state_(server.store.connect(), server.ids) {
    {
      std::lock_guard lock(server_.mutex);
      state_.spid = server_.spids.take();
      state_.serial = server_.nextSerial++;
      state_.published.spid = state_.spid;
      state_.published.loginTime = nowText();
      state_.published.requestStart = state_.published.loginTime;
      server_.sessions.push_back(&state_);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012llX", static_cast<unsigned long long>(state_.serial));
    state_.catalog->setTempSuffix(suffix);
    state_.db->limitValueBytes(server_.limits.statementMemoryBytes);
    state_.catalog->onGlobalTemp = [this](const std::string& name) {
      std::lock_guard lock(server_.mutex);
      server_.globalTempUsers[lowerAscii(name)].insert(state_.serial);
    };
    // Query notifications fire on what commits; RECEIVE's messages come back on a rollback.
    state_.db->onEnd = [this](bool committed) {
      if (state_.changes.empty()) return;
      if (committed) server_.broker.committed(state_.changes);
      state_.changes.clear();
    };
    state_.transaction->ended = [this](bool committed) {
      if (state_.received.empty()) return;
      if (!committed) server_.broker.giveBack(std::move(state_.received));
      state_.received.clear();
    };
  }

  ~SessionImpl() override {
    std::vector<std::string> lastUsed;
    {
      std::lock_guard lock(server_.mutex);
      auto& list = server_.sessions;
      list.erase(std::remove(list.begin(), list.end(), &state_), list.end());
      server_.spids.give(state_.spid);
      for (auto it = server_.globalTempUsers.begin(); it != server_.globalTempUsers.end();) {
        it->second.erase(state_.serial);
        if (!it->second.empty()) {
          ++it;
          continue;
        }
        lastUsed.push_back(it->first);
        it = server_.globalTempUsers.erase(it);
      }
    }
    dropTemporaryObjects(lastUsed);
    // What RECEIVE took in a transaction left open goes back with its rollback.
    if (state_.transaction->count() > 0 && !state_.received.empty()) server_.broker.giveBack(std::move(state_.received));
    // The connection serves a later session.
    server_.store.giveBack(std::move(state_.db));
  }

  int spid() const override { return state_.spid; }

  std::string currentDatabase() const override { return state_.dbName; }

  bool useDatabase(const std::string& database, Message& error) override {
    auto info = state_.catalog->findDatabase(database.empty() ? "master" : database);
    if (!info) {
      error = message(4060, {database});
      return false;
    }
    state_.dbid = info->dbid;
    state_.dbName = info->name;
    return true;
  }

  void requestNotifications(std::optional<NotificationRequest> request) override {
    state_.notification = std::move(request);
  }

  void setLoginOptions(bool odbcDefaults) override {
    state_.options.quotedIdentifier = odbcDefaults;
    state_.options.ansiPadding = odbcDefaults;
    state_.options.ansiWarnings = odbcDefaults;
    state_.loginOptions = state_.options;
    loginDbid_ = state_.dbid;
    loginDbName_ = state_.dbName;
    publish(false);
  }

  void setClient(const ClientFacts& client) override {
    state_.client = client;
    publish(false);
  }

  void resetConnection(bool keepTransaction) override {
    if (!keepTransaction) state_.transaction->abandon(true);
    state_.db->setLockTimeout(kCleanupLockTimeoutMs);
    try {
      for (const ObjectMeta& o : state_.catalog->sessionTempObjects()) state_.catalog->dropTemp(o);
    } catch (const std::exception&) {
      // Another session holds the writer: the #objects stay, seen by this session alone.
    }
    state_.options = state_.loginOptions;
    state_.db->setLockTimeout(-1);
    state_.identityInsert.reset();
    state_.lastIdentity.reset();
    state_.globalCursors.clear();
    state_.fetchStatus = -9;
    state_.cursorRows = 0;
    if (state_.catalog->databaseById(loginDbid_)) {
      state_.dbid = loginDbid_;
      state_.dbName = loginDbName_;
    }
  }

  void executeBatch(std::string_view text, BatchSink& sink) override {
    Watch watch(*this, sink);
    state_.pendingText.reset();  // WRITETEXT BULK's data comes next or not at all
    Executor executor(server_, state_, sink, false, 0);
    try {
      executor.runText(text);
    } catch (const SqlError&) {
      // Already reported to the sink; the batch ends here.
    }
  }

  std::vector<ProcedureOutput> executeWithParameters(std::string_view text, const std::vector<Parameter>& params,
                                                     BatchSink& sink) override {
    return runWithParameters(text, params, sink, false);
  }

  void openCursor(std::string_view text, const std::vector<Parameter>& params, BatchSink& sink,
                  CursorSource& source) override {
    runWithParameters(text, params, sink, false, &source);
  }

  void setCursorDirectory(CursorDirectory* cursors) override { state_.cursors = cursors; }

  bool refetchCursorRows(const CursorSource& source, std::size_t first, std::size_t count,
                         std::vector<std::optional<Row>>& rows, BatchSink& sink) override {
    if (!source.refetch) return false;
    Watch watch(*this, sink);
    try {
      refetchRows(*state_.db, *source.refetch, source.keys, first, count, rows);
      return true;
    } catch (const SqlError& e) {
      for (Message m : e.messages) {
        if (m.line == 0) m.line = 1;
        sink.message(m);
      }
      return false;
    }
  }

  ProcedureResult callProcedure(const std::string& name, const std::vector<ProcedureArgument>& args,
                                BatchSink& sink) override {
    Watch watch(*this, sink);
    Executor executor(server_, state_, sink, true, 0);
    return executor.callProcedure(name, args);
  }

  void bulkLoad(const std::vector<BulkColumn>& columns, std::vector<std::vector<Value>>& rows,
                BatchSink& sink) override {
    Watch watch(*this, sink);
    Executor executor(server_, state_, sink, false, 0);
    executor.bulkLoad(columns, rows);
  }

  std::vector<uint64_t> bulkCollations(const std::vector<std::string>& columns) const override {
    std::vector<uint64_t> out(columns.size(), 0);
    if (!state_.pendingBulk) return out;
    for (size_t i = 0; i < columns.size(); ++i) {
      for (const ColumnMeta& c : state_.pendingBulk->columns)
        if (compareCi(c.name, columns[i]) == 0) out[i] = c.type.collation;
    }
    return out;
  }

  bool textLoadPending() const override { return state_.pendingText.has_value(); }

  void textLoad(const std::string& data, BatchSink& sink) override {
    Watch watch(*this, sink);
    Executor executor(server_, state_, sink, false, 0);
    executor.textLoad(data);
  }

  void describeWithParameters(std::string_view text, const std::vector<Parameter>& params,
                              BatchSink& sink) override {
    runWithParameters(text, params, sink, true);
  }

  void transactionRequest(TransactionRequest request, const std::string& name, bool beginNew,
                          BatchSink& sink) override {
    Watch watch(*this, sink);
    Executor executor(server_, state_, sink, false, 0);
    try {
      executor.runTransactionRequest(request, name, beginNew);
    } catch (const SqlError&) {
    }
  }

  int transactionCount() const override { return state_.transaction->count(); }

  uint64_t writeCount() const override { return state_.writeCount; }

 private:
  std::vector<ProcedureOutput> runWithParameters(std::string_view text, const std::vector<Parameter>& params,
                                                 BatchSink& sink, bool describeOnly,
                                                 CursorSource* cursor = nullptr) {
    Watch watch(*this, sink);
    if (const Parameter* twice = suppliedTwice(params)) return refuse(sink, message(8143, {twice->name}, 1));
    Executor executor(server_, state_, sink, true, 0);
    try {
      for (const Parameter& p : params) {
        auto [type, value] = boundValue(p);
        executor.declare(p.name, type, std::move(value));
      }
    } catch (const SqlError& e) {
      return refuse(sink, e.messages.front());
    }
    executor.openingCursor(cursor);
    try {
      if (describeOnly) executor.describeText(text);
      else executor.runText(text);
    } catch (const SqlError&) {
    }
    std::vector<ProcedureOutput> outputs;
    if (describeOnly) return outputs;
    for (size_t i = 0; i < params.size(); ++i) {
      if (!params[i].output) continue;
      ProcedureOutput out;
      out.argument = i;
      out.name = params[i].name;
      out.value = executor.variableValue(params[i].name, &out.type.type);
      out.type.name = params[i].name;
      out.type.nullable = true;
      outputs.push_back(std::move(out));
    }
    return outputs;
  }

  static std::vector<ProcedureOutput> refuse(BatchSink& sink, Message m) {
    if (m.line == 0) m.line = 1;
    sink.message(m);
    Done done;
    done.error = true;
    done.inProc = true;
    sink.done(done);
    return {};
  }

  // A parameter's value in its declared type, converted as SQL Server converts an argument:
  // a string longer than its declared length is cut, a value the type cannot hold is refused.
  std::pair<tsql::DataType, Cell> boundValue(const Parameter& p) const {
    tsql::DataType sent = types::declared(p.type);
    Cell value = toCell(p.value, sent);
    if (p.declaredType.empty()) return {sent, std::move(value)};
    tsql::ParseOptions options;
    options.maxTypes = server_.version.maxTypes;
    auto parsed = tsql::parseBatch("DECLARE " + p.name + " " + p.declaredType, options);
    auto* batch = std::get_if<tsql::Batch>(&parsed);
    const tsql::DeclareStmt* d =
        batch && batch->statements.size() == 1 ? batch->statements[0]->as<tsql::DeclareStmt>() : nullptr;
    if (!d || d->variables.size() != 1) fail(102, {p.declaredType}, 1);
    tsql::DataType declared = types::declared(d->variables[0].type);
    try {
      return {declared, convert(value, sent, declared, ConvertMode::Cast)};
    } catch (const SqlError& e) {
      // An argument that does not convert gets the procedure's message, not CAST's.
      if (e.messages.front().number != 245) throw;
      fail(8114, {types::name(sent.id), types::name(declared.id)}, 1);
    }
  }

  // The session's own #objects go with it, and the ##objects it was the last to use. Its open
  // transaction rolls back first, so that what it created inside goes too. Waiting for the
  // writer is bounded: a temporary object left behind costs a name no other session sees.
  void dropTemporaryObjects(const std::vector<std::string>& globals) {
    try {
      state_.catalog->onGlobalTemp = nullptr;
      state_.db->rollback();
      state_.db->setLockTimeout(kCleanupLockTimeoutMs);
      std::vector<ObjectMeta> objects = state_.catalog->sessionTempObjects();
      for (const std::string& name : globals) {
        for (ObjectMeta& o : state_.catalog->globalTempObjects(name)) objects.push_back(std::move(o));
      }
      for (const ObjectMeta& o : objects) state_.catalog->dropTemp(o);
    } catch (const std::exception&) {
    }
  }

  static std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  static constexpr int kCleanupLockTimeoutMs = 5000;

  int64_t loginDbid_ = kMasterId;
  std::string loginDbName_ = "master";

  // What the sys.dm_exec_* views show of this session, as it stands now; `running` while a
  // request runs.
  void publish(bool running) {
    std::string now = nowText();
    std::lock_guard lock(server_.mutex);
    LiveSession& p = state_.published;
    if (running) p.requestStart = now;
    else if (p.running) p.requestEnd = now;
    p.running = running;
    p.client = state_.client;
    p.dbid = state_.dbid;
    p.openTransactions = state_.transaction->count();
    p.rowCount = state_.rowCount;
    p.dateFirst = state_.options.dateFirst;
    p.textSize = state_.options.textSize;
    p.lockTimeout = state_.db->lockTimeout();
    p.quotedIdentifier = state_.options.quotedIdentifier;
    p.dateFormat = datetime::nameOf(state_.options.dateFormat);
  }

  // While a request runs, SQLite asks the client's side whether to stop, the session shows as
  // running, and dates read in its DATEFORMAT.
  struct Watch {
    Watch(SessionImpl& session, BatchSink& sink)
        : session(session), readOrder(datetime::readOrderFrom(&session.state_.options.dateFormat)) {
      session.state_.db->watch([&sink] { return sink.attentionArrived(); });
      session.publish(true);
    }
    ~Watch() {
      session.state_.db->unwatch();
      datetime::readOrderFrom(readOrder);
      session.publish(false);
    }
    SessionImpl& session;
    const datetime::Order* readOrder;  // the one before this request's
  };

  ServerState& server_;
  SessionState state_;
};

// Passes everything on and remembers whether a batch failed.
class FailureWatch final : public BatchSink {
 public:
  explicit FailureWatch(BatchSink& inner) : inner_(inner) {}
  void columns(const std::vector<ColumnInfo>& c) override { inner_.columns(c); }
  void row(const Row& r) override { inner_.row(r); }
  void done(const Done& d) override {
    failed = failed || d.error;
    inner_.done(d);
  }
  void message(const Message& m) override { inner_.message(m); }
  void databaseChanged(const std::string& n, const std::string& o) override {
    inner_.databaseChanged(n, o);
  }
  bool cancelled() override { return inner_.cancelled(); }
  bool attentionArrived() override { return inner_.attentionArrived(); }
  void sendNow() override { inner_.sendNow(); }
  void transactionChanged(TransactionChange c, uint64_t d) override { inner_.transactionChanged(c, d); }
  bool failed = false;

 private:
  BatchSink& inner_;
};

class InstanceImpl final : public Instance {
 public:
  InstanceImpl(const std::string& path, const ServerVersionInfo& version, const InstanceLimits& limits)
      : server_(path) {
    server_.version = version;
    server_.limits = limits;
    auto setup = server_.store.connect();
    Catalog::setUp(*setup, server_.ids);
  }

  std::unique_ptr<Session> connect() override { return std::make_unique<SessionImpl>(server_); }

  bool runScript(std::string_view text, BatchSink& sink) override {
    SessionImpl session(server_);
    FailureWatch watch(sink);
    for (const std::string& batch : splitBatches(text)) session.executeBatch(batch, watch);
    return !watch.failed;
  }

 private:
  ServerState server_;
};

}  // namespace

std::unique_ptr<Instance> Instance::open(const std::string& dataPath, const ServerVersionInfo& version,
                                         const InstanceLimits& limits) {
  try {
    return std::make_unique<InstanceImpl>(dataPath, version, limits);
  } catch (const SqlError& e) {
    throw std::runtime_error("cannot open " + (dataPath.empty() ? std::string("the store") : dataPath) + ": " +
                             e.messages.front().text);
  }
}

}  // namespace engine
