// Service Broker's statements: CREATE and DROP of queues and services, RECEIVE and WAITFOR
// (RECEIVE ...), and the query-notification subscriptions a request's header asks for.
//
// A queue is a catalog object of type SQ in its schema; a service is one of the database's
// objects outside every schema (uid 0, type SV, so no schema's listing shows it) whose
// definition holds its queue's id and its contracts, one a line. The messages themselves are
// the broker's (broker.h). The only contract there is to name is the query notifications'
// (and [DEFAULT]); there is no SEND, so every message on a queue is a notification.

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/execute/executor.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"

namespace engine {
namespace {

constexpr int64_t kNoSchema = 0;  // services belong to the database, not to a schema
constexpr uint32_t kDefaultTimeoutSeconds = 432000;  // five days, as SQL Server defaults it
constexpr int64_t kContractId = 3;      // the query notifications' contract and message type,
constexpr int64_t kMessageTypeId = 3;   // as SQL Server numbers its system ones
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// RECEIVE's columns, as SQL Server returns them.
struct ReceiveColumnDef {
  const char* name;
  tsql::TypeId type;
  int length;
  bool nullable;
};
constexpr ReceiveColumnDef kReceiveColumns[] = {
    {"status", tsql::TypeId::TinyInt, 0, false},
    {"priority", tsql::TypeId::TinyInt, 0, false},
    {"queue_order", tsql::TypeId::BigInt, 0, false},
    {"conversation_group_id", tsql::TypeId::UniqueIdentifier, 0, false},
    {"conversation_handle", tsql::TypeId::UniqueIdentifier, 0, false},
    {"message_sequence_number", tsql::TypeId::BigInt, 0, false},
    {"service_name", tsql::TypeId::NVarChar, 512, true},
    {"service_id", tsql::TypeId::Int, 0, false},
    {"service_contract_name", tsql::TypeId::NVarChar, 256, true},
    {"service_contract_id", tsql::TypeId::Int, 0, false},
    {"message_type_name", tsql::TypeId::NVarChar, 256, true},
    {"message_type_id", tsql::TypeId::Int, 0, false},
    {"validation", tsql::TypeId::NChar, 2, false},
    {"message_body", tsql::TypeId::VarBinary, -1, true},
};
constexpr size_t kReceiveColumnCount = std::size(kReceiveColumns);

// Column `i` of RECEIVE's result for `m`.
Cell receiveCell(const BrokerMessage& m, size_t i) {
  switch (i) {
    case 0: return Cell::integer(1);  // a received message
    case 1: return Cell::integer(5);  // the default priority
    case 2: return Cell::integer(m.queueOrder);
    case 3: return Cell::string(m.conversationGroup);
    case 4: return Cell::string(m.conversationHandle);
    case 5: return Cell::integer(0);
    case 6: return Cell::string(m.serviceName);
    case 7: return Cell::integer(m.serviceId);
    case 8: return Cell::string(kNotificationContract);
    case 9: return Cell::integer(kContractId);
    case 10: return Cell::string(kNotificationMessageType);
    case 11: return Cell::integer(kMessageTypeId);
    case 12: return Cell::string("X ");  // validated as XML
    default: return Cell::blob(m.body);
  }
}

// What a notification can watch: no `*`, DISTINCT or TOP, as SQL Server requires of the
// query; the rest of its rules are not checked.
bool notifiable(const tsql::Select& query) {
  if (query.nested) return notifiable(*query.nested);
  if (query.distinct || query.top) return false;
  return std::none_of(query.items.begin(), query.items.end(), [](const tsql::SelectItem& item) { return item.star; });
}

bool isContract(const std::string& name) { return name == kNotificationContract || name == "DEFAULT"; }

}  // namespace

std::optional<ObjectMeta> Executor::findQueue(const tsql::QualifiedName& name) {
  Translator tr = translator();
  auto dbid = tr.databaseIfAny(name);
  auto uid = dbid ? tr.schemaOf(name, *dbid) : std::nullopt;
  auto object = uid ? session_.catalog->findObject(*dbid, *uid, name.object()) : std::nullopt;
  if (object && object->xtype != "SQ") return std::nullopt;
  return object;
}

void Executor::run(const tsql::CreateQueueStmt& stmt) {
  Translator tr = translator();
  const int64_t dbid = tr.databaseOf(stmt.name);
  const int64_t uid = tr.existingSchema(stmt.name, dbid);
  if (session_.catalog->findObject(dbid, uid, stmt.name.object())) fail(2714, {stmt.name.object()});
  ObjectMeta queue;
  queue.dbid = dbid;
  queue.uid = uid;
  queue.name = stmt.name.object();
  queue.xtype = "SQ";
  session_.db->atomically([&] { session_.catalog->createObject(queue); });
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::CreateServiceStmt& stmt) {
  const int64_t dbid = session_.dbid;
  if (session_.catalog->findObject(dbid, kNoSchema, stmt.name)) fail(2714, {stmt.name});
  std::optional<ObjectMeta> queue = findQueue(stmt.queue);
  if (!queue || queue->dbid != dbid) fail(15151, {"find", "queue", Translator::written(stmt.queue)});
  ObjectMeta service;
  service.dbid = dbid;
  service.uid = kNoSchema;
  service.name = stmt.name;
  service.xtype = "SV";
  service.definition = std::to_string(queue->id);
  for (const std::string& contract : stmt.contracts) {
    if (!isContract(contract)) fail(15151, {"find", "contract", contract});
    service.definition += "\n" + contract;
  }
  session_.db->atomically([&] { session_.catalog->createObject(service); });
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::DropBrokerObjectStmt& stmt) {
  const char* kind = stmt.service ? "service" : "queue";
  std::optional<ObjectMeta> object;
  if (stmt.service) {
    if (stmt.name.parts.size() == 1) object = session_.catalog->findObject(session_.dbid, kNoSchema, stmt.name.object());
    if (object && object->xtype != "SV") object.reset();
  } else {
    object = findQueue(stmt.name);
  }
  if (!object) fail(15151, {"drop", kind, Translator::written(stmt.name)});
  if (!stmt.service) {
    for (const ObjectMeta& service : session_.catalog->objectsOfKind(object->dbid, "SV")) {
      if (std::stoll(service.definition) == object->id) fail(3729, {"drop", "queue", object->name, service.name});
    }
  }
  session_.db->atomically([&] { session_.catalog->dropObject(object->dbid, object->id); });
  if (!stmt.service) server_.broker.dropQueue({object->dbid, object->id});
  ++session_.writeCount;
  done(false);
}

// Waits in short slices, as WAITFOR DELAY does, so that an attention ends the wait at once;
// the batch then stops as after any cancelled statement. The select list is translated over
// the queue's columns, and the messages taken stand in for its rows.
void Executor::run(const tsql::ReceiveStmt& stmt) {
  std::optional<ObjectMeta> queue = findQueue(stmt.queue);
  if (!queue) fail(208, {Translator::written(stmt.queue)});
  Translator tr = translator();
  const std::string alias = tr.newAlias();
  Source source;
  source.exposed = stmt.queue.object();
  for (size_t i = 0; i < kReceiveColumnCount; ++i) {
    const ReceiveColumnDef& d = kReceiveColumns[i];
    source.columns.push_back({d.name, types::make(d.type, d.length), d.nullable, alias + ".m" + std::to_string(i)});
  }
  Scope scope;
  scope.sources.push_back(source);
  std::vector<ColumnInfo> columns;
  std::string list;
  auto add = [&](const std::string& name, const Typed& t) {
    list += (list.empty() ? "" : ", ") + t.sql;
    columns.push_back(ColumnInfo{name, t.type, t.nullable});
  };
  for (const tsql::SelectItem& item : stmt.items) {
    if (!item.variable.empty()) fail(102, {item.variable});
    if (item.star) {
      for (const SourceColumn& c : source.columns) add(c.name, typed(c.type, c.sql, c.nullable));
      continue;
    }
    Typed t = tr.expr(*item.expr, scope);
    add(item.alias.empty() ? t.name : item.alias, t);
  }
  size_t most = SIZE_MAX;
  if (stmt.top) {
    Cell top = scalar(*stmt.top);
    if (top.kind != Cell::Kind::Int || top.i < 0) fail(1060);
    most = static_cast<size_t>(top.i);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point until = Clock::time_point::max();
  if (stmt.timeout) {
    // -1 (or NULL) waits as long as it takes.
    Cell timeout = scalar(*stmt.timeout);
    if (timeout.kind == Cell::Kind::Int && timeout.i >= 0) until = Clock::now() + std::chrono::milliseconds(timeout.i);
  }
  const QueueKey key{queue->dbid, queue->id};
  std::vector<BrokerMessage> messages = server_.broker.take(key, most);
  while (stmt.wait && messages.empty() && most > 0 && Clock::now() < until) {
    if (sink_.attentionArrived()) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, until - Clock::now()));
    messages = server_.broker.take(key, most);
  }
  // The messages as the rows of columns m0, m1, ... (none: a row that WHERE 0 leaves out).
  std::string names, values;
  for (size_t i = 0; i < kReceiveColumnCount; ++i) {
    names += (i ? ", " : "") + (messages.empty() ? std::string("NULL") : "column" + std::to_string(i + 1)) + " AS m" +
             std::to_string(i);
  }
  for (size_t r = 0; r < messages.size(); ++r) {
    values += r ? ", (" : "(";
    for (size_t i = 0; i < kReceiveColumnCount; ++i) values += (i ? ", " : "") + tr.bind(receiveCell(messages[r], i));
    values += ")";
  }
  const std::string rows = "SELECT " + names + (messages.empty() ? " WHERE 0" : " FROM (VALUES " + values + ")");
  uint64_t sent = 0;
  try {
    Statement s(session_.db->handle(), "SELECT " + list + " FROM (" + rows + ") AS " + alias, tr.bindings());
    sink_.columns(columns);
    Row row(columns.size());
    while (s.step()) {
      for (size_t c = 0; c < columns.size(); ++c) row[c] = toValue(s.column(static_cast<int>(c)), columns[c].type);
      sink_.row(row);
      ++sent;
    }
  } catch (...) {
    // A failed RECEIVE takes nothing.
    std::vector<std::pair<QueueKey, BrokerMessage>> back;
    for (BrokerMessage& m : messages) back.emplace_back(key, std::move(m));
    server_.broker.giveBack(std::move(back));
    throw;
  }
  if (session_.transaction->count() > 0) {
    for (BrokerMessage& m : messages) session_.received.emplace_back(key, std::move(m));
  }
  session_.rowCount = static_cast<int64_t>(sent);
  done(true, sent);
}

// Where the request's notifications go: the service its header names, in the database it
// names (else the current one), found now. nullopt when there is no such service.
std::optional<BrokerTarget> Executor::notificationTarget() {
  auto [service, database] = parseDeployment(session_.notification->deployment);
  int64_t dbid = session_.dbid;
  if (!database.empty()) {
    auto info = session_.catalog->findDatabase(database);
    if (!info) return std::nullopt;
    dbid = info->dbid;
  }
  auto object = session_.catalog->findObject(dbid, kNoSchema, service);
  if (!object || object->xtype != "SV") return std::nullopt;
  return BrokerTarget{{dbid, std::stoll(object->definition)}, object->name, object->id};
}

void Executor::subscribe(const std::vector<TableKey>& tables, const tsql::Select& query) {
  std::optional<BrokerTarget> target = notificationTarget();
  if (!target) return;
  const NotificationRequest& request = *session_.notification;
  if (!notifiable(query) || tables.empty()) {
    server_.broker.refuse(*target, session_.dbid, request.message, "query");
    return;
  }
  Subscription s;
  s.dbid = session_.dbid;
  s.tables = tables;
  s.message = request.message;
  s.target = std::move(*target);
  const uint32_t seconds = request.timeoutSeconds ? request.timeoutSeconds : kDefaultTimeoutSeconds;
  s.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  server_.broker.subscribe(std::move(s));
}

void Executor::refuseNotification() {
  if (std::optional<BrokerTarget> target = notificationTarget())
    server_.broker.refuse(*target, session_.dbid, session_.notification->message, "invalid");
}

void Executor::noteChange(const TableMeta& table, const char* verb) {
  if (!server_.broker.watching()) return;
  static constexpr std::pair<std::string_view, const char*> kInfo[] = {
      {"INSERT", "insert"}, {"UPDATE", "update"}, {"DELETE", "delete"}, {"TRUNCATE", "truncate"}};
  for (const auto& [word, info] : kInfo) {
    if (word == verb) session_.changes.push_back({{table.dbid, table.id}, info});
  }
}

}  // namespace engine
