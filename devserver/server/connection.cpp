// One client connection's request loop; see connection.h. Decoding and encoding are tds/'s,
// running a request is the engine's; this file only routes one to the other.

#include "server/connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>

#include "server/log_text.h"
#include "server/rpc/rpc_call.h"
#include "server/response_sink.h"
#include "tds/bulk_load.h"
#include "tds/done.h"
#include "tds/env_change.h"
#include "tds/error_info.h"
#include "tds/login7.h"
#include "tds/login_ack.h"
#include "tds/prelogin.h"
#include "tds/rpc.h"
#include "tds/sql_batch.h"
#include "tds/transaction_manager.h"

namespace devserver {

namespace {

// What a request's query-notification header asks of the session.
std::optional<engine::NotificationRequest> notificationOf(const tds::AllHeaders& headers) {
  if (!headers.queryNotification) return std::nullopt;
  const tds::QueryNotificationHeader& n = *headers.queryNotification;
  return engine::NotificationRequest{n.notifyId, n.ssbDeployment, n.timeoutSeconds};
}

// LOGINACK's program name.
constexpr const char* kProgName = "Microsoft SQL Server";
constexpr const char* kLanguage = "us_english";
// Login names compare case-insensitively, as SQL Server's do.
constexpr const char* kLoginName = "sa";
// The number this server uses for its own messages that SQL Server's table has no entry for.
constexpr int kServerMessage = 50000;
// SQL Server's "protocol stream is incorrect" error.
constexpr int kProtocolError = 4002;
constexpr std::size_t kLogTextLength = 200;

bool equalsIgnoreCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Compares without stopping at the first difference, so timing says nothing about the secret.
bool samePassword(const std::string& given, const std::string& expected) {
  if (expected.empty()) return false;
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  std::size_t n = std::min(given.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// What a client is told of a request that failed inside the server.
engine::Message internalError(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return engine::message(701, {"default"});
  return engine::message(kServerMessage, {std::string("Internal error: ") + e.what()});
}

// Runs one request's work; an internal failure ends that reply with an error, not the
// connection.
template <typename Work>
void runGuarded(ResponseSink& sink, const char* what, Work&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    logLine(std::string(what) + " failed inside the server: " + e.what());
    sink.message(internalError(e));
    engine::Done failed;
    failed.error = true;
    sink.done(failed);
  }
}

}  // namespace

Connection::Connection(int fd, ServerContext& context, bool refuse)
    : context_(context),
      socket_(fd),
      writer_(socket_, tds::kDefaultPacketSize),
      assembler_(context.limits.maxLoginBytes),
      cp936_("CP936"),
      readBuffer_(tds::kPacketHeaderSize),
      refuse_(refuse),
      prepared_(context.limits.preparedMemoryBytes) {
  socket_.setSendTimeout(std::chrono::seconds(context.limits.sendTimeoutSeconds));
  socket_.watchStop(&context.stopping);
}

void Connection::log(const std::string& what, const std::string& text) {
  if (!context_.verbose) return;
  int spid = session_ ? session_->spid() : 0;
  logLine("spid " + std::to_string(spid) + " " + what + (text.empty() ? "" : ": " + logText(text, kLogTextLength)));
}

bool Connection::readMessage(tds::Message& message) {
  std::size_t need = tds::kPacketHeaderSize;
  while (true) {
    // Only as much memory as the packets that came asked for (at most 64 KiB).
    if (readBuffer_.size() < need) readBuffer_.resize(need);
    uint8_t* buffer = readBuffer_.data();
    if (!socket_.readExact(std::span<uint8_t>(buffer, need))) return false;
    auto r = assembler_.feed(std::span<const uint8_t>(buffer, need));
    if (r.ok()) {
      message = std::move(r.value);
      return true;
    }
    if (r.failed()) {
      log("closed", r.error);
      return false;
    }
    need = r.needed;
  }
}

void Connection::run() {
  try {
    socket_.setReadDeadline(Socket::Clock::now() + std::chrono::seconds(context_.limits.loginTimeoutSeconds));
    if (!login()) return;
    socket_.setReadDeadline(Socket::Clock::time_point::max());
    assembler_.setMaxMessageBytes(kMaxRequestBytes);
    tds::Message message;
    while (!writer_.broken() && readRequest(message)) {
      if (message.ignore) {
        replyDone(tds::kDoneFinal);
        continue;
      }
      resetIfAsked(message);
      switch (static_cast<tds::MessageType>(message.type)) {
        case tds::MessageType::SqlBatch:
          handleBatch(message);
          break;
        case tds::MessageType::Rpc:
          handleRpc(message);
          break;
        case tds::MessageType::BulkLoad:
          handleBulkLoad(message);
          break;
        case tds::MessageType::TransactionManager:
          handleTransaction(message);
          break;
        case tds::MessageType::Attention:
          // Nothing is running: the reply it cancelled is already complete.
          replyDone(tds::kDoneAttention);
          break;
        default:
          log("closed", "unexpected message type " + std::to_string(message.type));
          return;
      }
    }
  } catch (const std::exception& e) {
    logLine(std::string("connection ended by an internal error: ") + e.what());
  }
}

bool Connection::readRequest(tds::Message& message) {
  const int idleLimit = context_.limits.idleTransactionTimeoutSeconds;
  if (idleLimit <= 0 || session_->transactionCount() == 0) {
    socket_.setReadDeadline(Socket::Clock::time_point::max());
    return readMessage(message);
  }
  const auto deadline = Socket::Clock::now() + std::chrono::seconds(idleLimit);
  socket_.setReadDeadline(deadline);
  if (readMessage(message)) return true;
  if (Socket::Clock::now() >= deadline) {
    // Ending the session rolls its transaction back (the session's destructor does).
    logLine("spid " + std::to_string(session_->spid()) + " ended: idle for " + std::to_string(idleLimit) +
            " s inside an open transaction (--idle-transaction-timeout); the transaction is rolled back");
  }
  return false;
}

bool Connection::login() {
  tds::Message message;
  if (!readMessage(message)) return false;
  auto encryption = tds::Encryption::None;
  bool loginEncrypted = false;
  if (message.type == static_cast<uint8_t>(tds::MessageType::PreLogin)) {
    auto p = tds::decodePreLogin(message.payload);
    if (!p.ok()) {
      log("closed", "PRELOGIN does not decode");
      return false;
    }
    auto agreed = tds::agreeEncryption(context_.encryption, p.value.encryption);
    encryption = agreed.mode;
    tds::encodePreLoginReply(p.value, context_.version.preLogin(), agreed.answer).swap(writer_.out());
    writer_.finish();
    std::string why;
    if (!TlsChannel::begin(socket_, context_.tls, encryption, tls_, why)) {
      log("closed", why);
      return false;
    }
    if (!readMessage(message)) return false;
    loginEncrypted = tls_ != nullptr;
    // Login-only encryption: both sides go on in the clear after the LOGIN7.
    if (encryption == tds::Encryption::Login) tls_.reset();
  } else if (context_.encryption != tds::ServerEncryption::NotSupported) {
    // Without a PRELOGIN nothing was agreed, and a server that can encrypt never takes a
    // password in the clear unasked.
    log("closed", "a LOGIN7 without PRELOGIN");
    return false;
  }
  if (message.type != static_cast<uint8_t>(tds::MessageType::Login7)) {
    log("closed", "expected LOGIN7");
    return false;
  }
  auto decoded = tds::decodeLogin7(message.payload);
  if (!decoded.ok()) {
    log("closed", decoded.needMore() ? "LOGIN7 shorter than its length" : decoded.error);
    return false;
  }
  tds::Login7 l = std::move(decoded.value);
  version_ = tds::negotiateVersion(std::min(l.tdsVersion, static_cast<uint32_t>(context_.version.highestTds)));
  if (refuse_) {
    l.password.assign(l.password.size(), '\0');
    refuseLogin();
    log("refused", "the server has its " + std::to_string(context_.limits.maxConnections) + " connections");
    return false;
  }
  std::size_t packetSize = l.packetSize == 0 ? tds::kDefaultPacketSize : tds::negotiatePacketSize(l.packetSize);

  bool accepted = !l.sspi && equalsIgnoreCase(l.userName, kLoginName) && samePassword(l.password, context_.saPassword);
  // The password is not needed any more; do not keep it around.
  l.password.assign(l.password.size(), '\0');
  l.password.clear();
  if (!accepted) {
    failLogin(l.userName, nullptr);
    return false;
  }

  try {
    session_ = context_.instance.connect();
    session_->setCursorDirectory(&cursors_);
  } catch (const std::exception& e) {
    // Out of descriptors or memory: the server cannot take this connection now, which is
    // what 17809 tells a client (it may try again later).
    logLine(std::string("cannot open a session: ") + e.what());
    refuseLogin();
    return false;
  }
  writer_.setSpid(static_cast<uint16_t>(session_->spid()));
  engine::Message dbError;
  if (!session_->useDatabase(l.database, dbError)) {
    failLogin(l.userName, &dbError);
    return false;
  }
  session_->setLoginOptions((l.optionFlags2 & tds::kLogin7FlagOdbc) != 0);
  engine::ClientFacts client;
  client.hostName = l.hostName;
  client.appName = l.appName;
  client.interfaceName = l.clientInterfaceName;
  Endpoint peer = socket_.peer(), local = socket_.local();
  client.clientAddress = peer.address;
  client.clientPort = peer.port;
  client.localAddress = local.address;
  client.localPort = local.port;
  client.tdsVersion = l.tdsVersion;
  client.hostProcessId = static_cast<int32_t>(l.clientPid);
  client.packetSize = static_cast<int>(packetSize);
  client.encrypted = tls_ != nullptr;
  session_->setClient(client);

  acceptLogin(packetSize, loginEncrypted);
  return !writer_.broken();
}

void Connection::acceptLogin(std::size_t packetSize, bool loginEncrypted) {
  tds::Bytes& out = writer_.out();
  std::string database = session_->currentDatabase();
  tds::encodeEnvChangeText(tds::kEnvDatabase, database, "master", out);
  tds::encodeMessage(engine::message(5701, {database}, 0), context_.serverName, version_, out);
  if (tds::hasCollation(version_)) tds::encodeEnvChangeCollation(tds::kChinesePrcCiAs, out);
  tds::encodeEnvChangeText(tds::kEnvLanguage, kLanguage, "", out);
  tds::encodeMessage(engine::message(5703, {kLanguage}, 0), context_.serverName, version_, out);
  tds::encodeLoginAck(version_, kProgName, context_.version.program, out);
  std::string size = std::to_string(packetSize);
  tds::encodeEnvChangeText(tds::kEnvPacketSize, size, size, out);
  tds::encodeDone(tds::DoneToken{}, version_, out);
  writer_.finish();
  writer_.setPacketSize(packetSize);
  log("logged in", "database " + database + ", packet size " + size +
                       (tls_ ? ", encrypted" : loginEncrypted ? ", login encrypted" : ""));
}

void Connection::refuseLogin() {
  tds::encodeMessage(engine::message(17809, {std::to_string(context_.limits.maxConnections)}, 0),
                     context_.serverName, version_, writer_.out());
  tds::DoneToken done;
  done.status = tds::kDoneError;
  tds::encodeDone(done, version_, writer_.out());
  writer_.finish();
}

void Connection::failLogin(const std::string& user, const engine::Message* first) {
  tds::Bytes& out = writer_.out();
  if (first) tds::encodeMessage(*first, context_.serverName, version_, out);
  tds::encodeMessage(engine::message(18456, {user}, 0), context_.serverName, version_, out);
  tds::DoneToken done;
  done.status = tds::kDoneError;
  tds::encodeDone(done, version_, out);
  writer_.finish();
  log("login failed", "user '" + user + "'");
}

void Connection::replyDone(uint16_t status) {
  tds::DoneToken done;
  done.status = status;
  tds::encodeDone(done, version_, writer_.out());
  writer_.finish();
}

void Connection::replyError(const engine::Message& error, bool procedure) {
  tds::encodeMessage(error, context_.serverName, version_, writer_.out());
  tds::DoneToken done;
  done.kind = procedure ? tds::TokenType::DoneProc : tds::TokenType::Done;
  done.status = tds::kDoneError;
  tds::encodeDone(done, version_, writer_.out());
  writer_.finish();
}

// The reset's ENVCHANGE opens the request's own reply.
void Connection::resetIfAsked(const tds::Message& message) {
  const uint8_t bits = message.firstStatus & (tds::kStatusResetConnection | tds::kStatusResetConnectionSkipTran);
  if (bits == 0) return;
  const bool keepTransaction = (bits & tds::kStatusResetConnectionSkipTran) != 0;
  rpc::resetConnection(*session_, prepared_, cursors_, keepTransaction);
  log("reset", keepTransaction ? "the transaction kept" : "");
  tds::encodeEnvChangeResetConnection(writer_.out());
}

void Connection::handleBatch(const tds::Message& message) {
  auto batch = tds::decodeSqlBatch(message.payload, version_);
  if (!batch.ok()) {
    log("bad batch", batch.error);
    replyError(engine::message(kProtocolError, {"The incoming tabular data stream (TDS) protocol stream is incorrect."}, 0), false);
    return;
  }
  log("batch", batch.value.text);
  ResponseSink sink(writer_, socket_, version_, cp936_, context_.serverName, ResponseSink::Mode::Batch);
  session_->requestNotifications(notificationOf(batch.value.headers));
  runGuarded(sink, "batch", [&] { session_->executeBatch(batch.value.text, sink); });
  sink.finish();
}

void Connection::handleRpc(const tds::Message& message) {
  auto rpc = tds::decodeRpc(message.payload, version_, codePages_);
  if (!rpc.ok()) {
    std::string why = rpc.needMore() ? "a parameter is cut short" : rpc.error;
    log("bad rpc", why);
    replyError(engine::message(kProtocolError,
                               {"The incoming tabular data stream (TDS) remote procedure call (RPC) protocol "
                                "stream is incorrect: " + why + "."},
                               0),
               true);
    return;
  }
  // Each request runs in turn with a reply of its own, in one message.
  std::vector<tds::RpcRequest>& requests = rpc.value;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (!runRpc(std::move(requests[i]), i + 1 == requests.size())) return;
  }
}

bool Connection::runRpc(tds::RpcRequest&& rpc, bool last) {
  std::string name = rpc::procedureName(rpc);
  session_->requestNotifications(notificationOf(rpc.headers));
  auto call = rpc::decodeCall(std::move(rpc));
  ResponseSink sink(writer_, socket_, version_, cp936_, context_.serverName, ResponseSink::Mode::Procedure);
  if (auto* refused = std::get_if<engine::Message>(&call)) {
    log("rpc refused", name);
    sink.refuse(*refused);
  } else {
    log("rpc " + name, rpc::statementOf(std::get<rpc::RpcCall>(call)));
    rpc::RunContext run{*session_, prepared_, sink, cursors_};
    runGuarded(sink, "rpc", [&] { rpc::runCall(std::get<rpc::RpcCall>(std::move(call)), run); });
  }
  sink.finish(last);
  return !sink.attention();
}

// A BULK LOAD message that does not decode: logged, and refused as a broken stream.
void Connection::refuseLoad(const char* what, const std::string& why) {
  log(what, why);
  replyError(engine::message(kProtocolError,
                             {"The incoming tabular data stream (TDS) protocol stream is incorrect: " + why + "."}, 0),
             false);
}

// The rows that INSERT BULK announced; the engine answers with one DONE.
void Connection::handleBulkLoad(const tds::Message& message) {
  if (session_->textLoadPending()) return handleTextLoad(message);
  // Character data said to be in the server's collation is in the code page of the column it
  // goes to, as SQL Server takes bcp's data: FreeTDS names the connection's collation for every
  // column and sends each one's bytes in its column's code page, which the server told it.
  // Another collation is the client's own word for its bytes.
  auto inTargetPages = [this](std::vector<tds::BulkLoadColumn>& columns) {
    std::vector<std::string> names;
    for (const tds::BulkLoadColumn& c : columns) names.push_back(c.name);
    std::vector<uint64_t> targets = session_->bulkCollations(names);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      tds::TypeInfo& t = columns[i].type;
      if (t.hasCollation && t.collation == tds::kChinesePrcCiAs) t.collation = wire::unpackCollation(targets[i]);
    }
  };
  auto load = tds::decodeBulkLoad(message.payload, version_, codePages_, inTargetPages);
  if (!load.ok()) return refuseLoad("bad bulk load", load.needMore() ? "a row is cut short" : load.error);
  std::vector<engine::BulkColumn> columns;
  for (const tds::BulkLoadColumn& c : load.value.columns) columns.push_back({c.name, tds::sqlTypeOf(c.type)});
  log("bulk load", std::to_string(load.value.rows.size()) + " rows");
  ResponseSink sink(writer_, socket_, version_, cp936_, context_.serverName, ResponseSink::Mode::Batch);
  runGuarded(sink, "bulk load", [&] { session_->bulkLoad(columns, load.value.rows, sink); });
  sink.finish();
}

// The value that WRITETEXT BULK announced.
void Connection::handleTextLoad(const tds::Message& message) {
  auto text = tds::decodeTextLoad(message.payload);
  if (!text.ok()) return refuseLoad("bad text load", text.needMore() ? "the text's length is cut short" : text.error);
  log("text load", std::to_string(text.value.size()) + " bytes");
  ResponseSink sink(writer_, socket_, version_, cp936_, context_.serverName, ResponseSink::Mode::Batch);
  runGuarded(sink, "text load", [&] { session_->textLoad(text.value, sink); });
  sink.finish();
}

void Connection::handleTransaction(const tds::Message& message) {
  auto request = tds::decodeTransactionRequest(message.payload, version_);
  if (!request.ok()) {
    log("bad transaction request", request.needMore() ? "cut short" : request.error);
    replyError(engine::message(kProtocolError, {"The incoming tabular data stream (TDS) protocol stream is incorrect."}, 0), false);
    return;
  }
  const auto& t = request.value;
  using Kind = tds::TransactionRequest::Kind;
  engine::TransactionRequest what;
  switch (t.kind) {
    case Kind::Begin: what = engine::TransactionRequest::Begin; break;
    case Kind::Commit: what = engine::TransactionRequest::Commit; break;
    case Kind::Rollback: what = engine::TransactionRequest::Rollback; break;
    case Kind::Save: what = engine::TransactionRequest::Save; break;
    case Kind::Other:
    default:
      replyError(engine::message(kServerMessage, {"Distributed transactions are not supported."}, 0), false);
      return;
  }
  log("transaction request", t.name.empty() ? std::to_string(t.requestType) : std::to_string(t.requestType) + " " + t.name);
  // A commit's name means nothing; a rollback's names a savepoint.
  std::string name = t.kind == Kind::Commit ? std::string() : t.name;
  ResponseSink sink(writer_, socket_, version_, cp936_, context_.serverName, ResponseSink::Mode::Batch);
  session_->transactionRequest(what, name, t.beginNew, sink);
  sink.finish();
}

}  // namespace devserver
