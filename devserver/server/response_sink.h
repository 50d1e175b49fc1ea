// Turns what the engine reports for one batch or RPC into the token stream a SQL Server sends.
//
// Each statement's DONE is held back until the next token shows whether more follows, so
// only the last one goes out without DONE_MORE. An attention from the client, or a client
// that is gone, makes cancelled() true; the rest of the engine's output is then dropped and
// the reply ends with DONE_ATTN. A value that does not fit its column ends that result set
// with SQL Server's error instead of a corrupt row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "server/response_writer.h"
#include "tds/column_format.h"
#include "tds/done.h"
#include "tds/protocol.h"
#include "tds/return_value.h"
#include "tds/decode_value.h"
#include "tds/text_codec.h"

namespace devserver {

class ResponseSink : public engine::BatchSink {
 public:
  enum class Mode { Batch, Procedure };

  ResponseSink(ResponseWriter& writer, Socket& socket, tds::TdsVersion version, tds::CodePage& codePage,
               const std::string& serverName, Mode mode);

  void columns(const std::vector<engine::ColumnInfo>& columns) override;
  void browseInfo(const engine::BrowseInfo& info) override;
  void row(const engine::Row& row) override;
  void done(const engine::Done& done) override;
  void message(const engine::Message& message) override;
  void databaseChanged(const std::string& newDb, const std::string& oldDb) override;
  bool cancelled() override;
  bool attentionArrived() override;
  void transactionChanged(engine::TransactionChange change, uint64_t descriptor) override;
  void sendNow() override;

  // An OUTPUT parameter's value: it goes out in finish(), after RETURNSTATUS.
  void outputParameter(const tds::ReturnValueToken& token, const engine::Value& value);
  // A procedure's own RETURN status for the RETURNSTATUS that finish() sends; without one it
  // is 1 after an error, else 0. A procedure that ran gets DONE_ERROR on its DONEPROC only
  // when an error ended it (`aborted`), as SQL Server sends it: an error its body went on
  // from was told in its own statement's DONEINPROC.
  void procedureStatus(int32_t status, bool aborted) {
    returnStatus_ = status;
    procedureAborted_ = aborted;
  }
  // A procedure refused before it ran has no status: DONEPROC alone ends the reply.
  void noProcedureStatus() { sendStatus_ = false; }
  // A request refused before it ran: its error, and DONEPROC alone ends its reply.
  void refuse(const engine::Message& error);
  // The resetConnection ENVCHANGE, for sp_reset_connection.
  void connectionReset();
  // Ends the reply: the held DONE (or an empty one), RETURNSTATUS, RETURNVALUEs and DONEPROC
  // for a procedure, DONE_ATTN after an attention; then EOM. Not `last`: another request of
  // the same message follows, so DONEPROC says DONE_MORE and the message goes on (an
  // attention still ends it).
  void finish(bool last = true);
  bool attention() const { return attention_; }
  bool anyError() const { return anyError_; }

 private:
  void flushHeldDone(bool more);
  // The code page of character data of `t`'s collation; null for the server's own.
  tds::CodePage* otherPage(const tds::TypeInfo& t);
  bool look();
  bool dropping() const { return attention_ || writer_.broken(); }

  ResponseWriter& writer_;
  Socket& socket_;
  tds::TdsVersion version_;
  tds::CodePage& codePage_;
  const std::string& serverName_;
  Mode mode_;
  std::vector<tds::ColumnFormat> formats_;
  // Each column's code page where its collation has another than the server's.
  std::vector<tds::CodePage*> columnPages_;
  tds::CodePages otherPages_;
  std::optional<tds::DoneToken> heldDone_;
  tds::Bytes returnValues_;
  std::optional<int32_t> returnStatus_;
  bool procedureAborted_ = false;
  bool sendStatus_ = true;
  bool rowsFailed_ = false;    // a row of the current result set could not be encoded
  bool resultOpen_ = false;    // columns went out since the last DONE
  bool statementFailed_ = false;
  bool anyError_ = false;
  bool attention_ = false;
  uint64_t pollCountdown_ = 0;
  uint64_t packetsAtLastPoll_ = 0;
};

}  // namespace devserver
