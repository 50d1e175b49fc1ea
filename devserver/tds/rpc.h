// RPC request (MS-TDS 2.2.6.6): a procedure named or numbered, and its typed parameters.
//
// One request per message: a second request after the batch separator is reported, not
// decoded, so the caller can refuse it. What sp_executesql means is the server's business.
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
  bool moreRequests = false;  // another request follows the separator (not decoded)
};

// `payload` is the whole message: decoding runs to its end. NeedMore when a parameter is cut.
Decoded<RpcRequest> decodeRpc(ByteSpan payload, TdsVersion version, CodePages& codePages);

}  // namespace tds
