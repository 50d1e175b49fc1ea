// The engine's report of one request turned into TDS tokens; see response_sink.h. Token
// layouts are tds/'s; this file decides their order, DONE_MORE and attention.

#include "server/response_sink.h"

#include "tds/browse_info.h"
#include "tds/colmetadata.h"
#include "tds/env_change.h"
#include "tds/error_info.h"
#include "tds/order.h"
#include "tds/row.h"

namespace devserver {

namespace {
// Between packets sent, look for an attention only every so many calls: a look is a syscall.
constexpr uint64_t kPollEvery = 256;
}  // namespace

ResponseSink::ResponseSink(ResponseWriter& writer, Socket& socket, tds::TdsVersion version,
                           tds::CodePage& codePage, const std::string& serverName, Mode mode)
    : writer_(writer), socket_(socket), version_(version), codePage_(codePage), serverName_(serverName),
      mode_(mode) {}

void ResponseSink::connectionReset() { tds::encodeEnvChangeResetConnection(writer_.out()); }

void ResponseSink::flushHeldDone(bool more) {
  if (!heldDone_) return;
  if (more) heldDone_->status |= tds::kDoneMore;
  tds::encodeDone(*heldDone_, version_, writer_.out());
  heldDone_.reset();
  writer_.flushFull();
}

void ResponseSink::columns(const std::vector<engine::ColumnInfo>& columns) {
  if (dropping()) return;
  flushHeldDone(true);
  formats_ = tds::formatsOf(columns, version_);
  columnPages_.clear();
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    tds::CodePage* page = otherPage(formats_[i].wire);
    if (!page) continue;
    columnPages_.resize(formats_.size(), nullptr);
    columnPages_[i] = page;
  }
  rowsFailed_ = false;
  resultOpen_ = true;
  tds::encodeColMetadata(columns, formats_, version_, writer_.out());
  tds::encodeOrder(columns, writer_.out());
  writer_.flushFull();
}

void ResponseSink::browseInfo(const engine::BrowseInfo& info) {
  if (dropping()) return;
  tds::encodeBrowseInfo(info, version_, writer_.out());
  writer_.flushFull();
}

void ResponseSink::row(const engine::Row& row) {
  if (dropping() || rowsFailed_) return;
  try {
    tds::encodeRow(formats_, row, codePage_, writer_.out(), columnPages_);
  } catch (const tds::EncodeError& e) {
    rowsFailed_ = true;
    engine::Message m;
    m.number = e.number;
    m.severity = 16;
    m.text = e.what();
    m.line = 1;
    message(m);
    statementFailed_ = true;
    return;
  }
  writer_.flushFull();
}

void ResponseSink::done(const engine::Done& done) {
  if (dropping()) return;
  const bool endsResult = resultOpen_;
  resultOpen_ = false;
  const bool inProc = mode_ == Mode::Procedure || done.inProc;
  if (done.quiet && inProc && !endsResult && !done.error && !statementFailed_ && !done.procedureEnd) return;
  flushHeldDone(true);
  tds::DoneToken t;
  t.kind = inProc ? tds::TokenType::DoneInProc : tds::TokenType::Done;
  if (done.procedureEnd) {
    // The end of an EXEC of a procedure: its status, then DONEPROC.
    tds::encodeReturnStatus(done.returnStatus, writer_.out());
    t.kind = tds::TokenType::DoneProc;
  }
  if (done.hasCount) t.status |= tds::kDoneCount;
  if (done.error || statementFailed_) {
    t.status |= tds::kDoneError;
    anyError_ = true;
  }
  t.rowCount = done.rowCount;
  heldDone_ = t;
  statementFailed_ = false;
  rowsFailed_ = false;
}

void ResponseSink::message(const engine::Message& message) {
  if (dropping()) return;
  flushHeldDone(true);
  if (message.severity > tds::kMaxInfoSeverity) anyError_ = true;
  tds::encodeMessage(message, serverName_, version_, writer_.out());
  writer_.flushFull();
}

void ResponseSink::databaseChanged(const std::string& newDb, const std::string& oldDb) {
  if (dropping()) return;
  flushHeldDone(true);
  tds::encodeEnvChangeText(tds::kEnvDatabase, newDb, oldDb, writer_.out());
  writer_.flushFull();
}

void ResponseSink::sendNow() {
  if (dropping()) return;
  writer_.flushAll();
}

tds::CodePage* ResponseSink::otherPage(const tds::TypeInfo& t) {
  if (!t.hasCollation || t.collation == tds::kChinesePrcCiAs) return nullptr;
  return otherPages_.get(tds::codePageOf(t.collation));
}

// A value goes in the code page of the collation its TYPE_INFO names.
void ResponseSink::outputParameter(const tds::ReturnValueToken& token, const engine::Value& value) {
  tds::CodePage* page = otherPage(tds::formatOf(token.type, version_).wire);
  tds::encodeReturnValue(token, value, version_, page ? *page : codePage_, returnValues_);
}

bool ResponseSink::cancelled() {
  if (dropping()) return true;
  // Look when a packet went out since the last look (the client may be reacting to it), or
  // every kPollEvery calls otherwise.
  bool due = writer_.packetsSent() != packetsAtLastPoll_ || pollCountdown_ == 0;
  if (!due) {
    --pollCountdown_;
    return false;
  }
  packetsAtLastPoll_ = writer_.packetsSent();
  pollCountdown_ = kPollEvery;
  return look();
}

bool ResponseSink::attentionArrived() {
  if (dropping()) return true;
  return look();
}

bool ResponseSink::look() {
  switch (socket_.peekAttention()) {
    case Socket::Peek::Attention:
      attention_ = true;
      return true;
    case Socket::Peek::Closed:
      // Nobody will read the rest; stop the engine's work for it.
      attention_ = true;
      return true;
    case Socket::Peek::Nothing:
      return false;
  }
  return false;
}

void ResponseSink::transactionChanged(engine::TransactionChange change, uint64_t descriptor) {
  // Sent even after an attention: the client must know that its transaction is gone.
  if (writer_.broken() || !tds::hasAllHeaders(version_)) return;
  flushHeldDone(true);
  if (change == engine::TransactionChange::Began)
    tds::encodeEnvChangeBeginTransaction(descriptor, writer_.out());
  else
    tds::encodeEnvChangeEndTransaction(change == engine::TransactionChange::Committed ? tds::kEnvCommitTransaction
                                                                                     : tds::kEnvRollbackTransaction,
                                       descriptor, writer_.out());
  writer_.flushFull();
}

void ResponseSink::refuse(const engine::Message& error) {
  message(error);
  anyError_ = true;
  sendStatus_ = false;
}

void ResponseSink::finish(bool last) {
  if (!attention_) {
    // The engine may have stopped early without a last look; an attention that arrived
    // meanwhile still needs its acknowledgement in this reply.
    if (socket_.peekAttention() == Socket::Peek::Attention) attention_ = true;
  }
  if (attention_) {
    flushHeldDone(true);
    tds::DoneToken ack;
    ack.status = tds::kDoneAttention;
    tds::encodeDone(ack, version_, writer_.out());
    writer_.finish();
    return;
  }
  if (mode_ == Mode::Procedure) {
    flushHeldDone(true);
    if (sendStatus_) tds::encodeReturnStatus(returnStatus_.value_or(anyError_ ? 1 : 0), writer_.out());
    writer_.out().insert(writer_.out().end(), returnValues_.begin(), returnValues_.end());
    tds::DoneToken proc;
    proc.kind = tds::TokenType::DoneProc;
    if (returnStatus_ ? procedureAborted_ : anyError_) proc.status |= tds::kDoneError;
    if (!last) proc.status |= tds::kDoneMore;
    tds::encodeDone(proc, version_, writer_.out());
    if (!last) return writer_.flushFull();
  } else if (heldDone_) {
    flushHeldDone(false);
  } else {
    tds::DoneToken empty;
    if (anyError_) empty.status |= tds::kDoneError;
    tds::encodeDone(empty, version_, writer_.out());
  }
  writer_.finish();
}

}  // namespace devserver
