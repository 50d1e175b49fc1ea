// RPC request (MS-TDS 2.2.6.6): a procedure named or numbered, and its typed parameters.
//
// A message may hold several requests, a batch separator between them (ODBC's parameter
// arrays send one per row); each is decoded, and runs with its own reply. What sp_executesql
// means is the server's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/value.h"
#include "tds/all_headers.h"
#include "tds/data_type.h"
#include "tds/protocol.h"
#include "tds/decode_value.h"
#include "tds/type_info.h"

namespace tds {

// NameLenProcID 0xFFFF: a ProcID follows instead of a name (2.2.6.6).
inline constexpr uint16_t kRpcProcIdFollows = 0xFFFF;
// Well-known ProcIDs (2.2.6.6).
inline constexpr uint16_t kProcIdExecuteSql = 10;   // sp_executesql
inline constexpr uint16_t kProcIdPrepare = 11;      // sp_prepare
inline constexpr uint16_t kProcIdExecute = 12;      // sp_execute
inline constexpr uint16_t kProcIdPrepExec = 13;     // sp_prepexec
inline constexpr uint16_t kProcIdUnprepare = 15;    // sp_unprepare
// Parameter StatusFlags fByRefValue: an OUTPUT parameter.
inline constexpr uint8_t kRpcParamByRef = 0x01;
// Separators between requests of one RPC message: 7.2+ and older.
inline constexpr uint8_t kRpcBatchSeparator72 = 0xFF;
inline constexpr uint8_t kRpcBatchSeparator = 0x80;

struct RpcParameter {
  std::string name;      // as sent, e.g. "@P1"; often "" for sp_executesql's first two
  uint8_t status = 0;
  TypeInfo type;
  wire::Value value;
};

struct RpcRequest {
  AllHeaders headers;
  std::string procName;   // UTF-8, empty when procId is given
  uint16_t procId = 0;
  uint16_t optionFlags = 0;
  std::vector<RpcParameter> parameters;
};

// `payload` is the whole message: decoding runs to its end, each request with the message's
// headers. NeedMore when a parameter is cut.
Decoded<std::vector<RpcRequest>> decodeRpc(ByteSpan payload, TdsVersion version, CodePages& codePages);

}  // namespace tds
