// One client connection, from PRELOGIN to its end: login, then one request at a time
// (SQL batch, RPC, transaction manager request, attention), each answered with one reply.
//
// The connection ends when the client closes, when the stream is not TDS (a bad header,
// mixed packet types, a message over the bound, a login that does not decode), or when a
// write fails. A request whose content does not decode gets an error reply; its message
// boundaries are intact, so the connection goes on. Nothing here outlives the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "server/rpc/cursors.h"
#include "server/rpc/prepared_statements.h"
#include "server/response_writer.h"
#include "server/server_context.h"
#include "server/socket.h"
#include "server/tls_channel.h"
#include "tds/packet.h"
#include "tds/protocol.h"
#include "tds/rpc.h"
#include "tds/text_codec.h"
#include "tds/decode_value.h"

namespace devserver {

// Bound on one client message after the login, headers included; before it the bound is the
// --max-login-bytes limit.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;

class Connection {
 public:
  // `refuse`: the server is full; the client gets error 17809 in answer to its LOGIN7.
  Connection(int fd, ServerContext& context, bool refuse = false);
  // Serves the connection until it ends; never throws. The login must be over within the
  // login time-out.
  void run();

 private:
  bool readMessage(tds::Message& message);
  // The next request after the login; false when the connection ends, and when the session
  // sat past --idle-transaction-timeout inside an open transaction.
  bool readRequest(tds::Message& message);
  bool login();
  // The login's reply: database, collation, language, LOGINACK, packet size.
  void acceptLogin(std::size_t packetSize, bool loginEncrypted);
  void refuseLogin();  // error 17809: no room for this connection now
  void failLogin(const std::string& user, const engine::Message* first);
  void handleBatch(const tds::Message& message);
  void handleRpc(const tds::Message& message);
  // The RESETCONNECTION bits of a request's first packet: reset before it runs.
  void resetIfAsked(const tds::Message& message);
  // One request of an RPC message; `last` ends the reply. False when an attention ended it.
  bool runRpc(tds::RpcRequest&& rpc, bool last);
  void handleBulkLoad(const tds::Message& message);
  void handleTextLoad(const tds::Message& message);
  void refuseLoad(const char* what, const std::string& why);
  void handleTransaction(const tds::Message& message);
  void replyDone(uint16_t status);
  void replyError(const engine::Message& error, bool procedure);
  void log(const std::string& what, const std::string& text);

  ServerContext& context_;
  Socket socket_;
  std::unique_ptr<TlsChannel> tls_;  // while the session (or its login) is encrypted
  ResponseWriter writer_;
  tds::MessageAssembler assembler_;
  tds::TdsVersion version_ = tds::TdsVersion::V7_4;
  tds::CodePage cp936_;
  tds::CodePages codePages_;
  std::unique_ptr<engine::Session> session_;
  std::vector<uint8_t> readBuffer_;   // one packet: a header or a body; grows to what comes
  bool refuse_;
  rpc::PreparedStatements prepared_;
  rpc::Cursors cursors_;
};

}  // namespace devserver
