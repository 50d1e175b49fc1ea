// Decodes the requests of an RPC message into their procedures and typed parameters; see rpc.h. What the
// procedure means is the server's business.

#include "tds/rpc.h"

namespace tds {

namespace {

// One request from `pos` to the separator or the message's end.
Decoded<RpcRequest> decodeRequest(ByteSpan payload, std::size_t pos, TdsVersion version, CodePages& codePages) {
  using Result = Decoded<RpcRequest>;
  RpcRequest req;
  {
    ByteReader r(payload.subspan(pos));
    uint16_t nameLen = r.u16();
    if (nameLen == kRpcProcIdFollows) {
      req.procId = r.u16();
    } else {
      ByteSpan name = r.take(2u * nameLen);
      if (!r.short_()) req.procName = wire::utf::fromUtf16le(name.data(), name.size());
    }
    req.optionFlags = r.u16();
    if (r.short_()) return Result::more(r.missing());
    pos += r.position();
  }
  const uint8_t separator = hasAllHeaders(version) ? kRpcBatchSeparator72 : kRpcBatchSeparator;
  while (pos < payload.size() && payload[pos] != separator) {
    RpcParameter p;
    ByteReader r(payload.subspan(pos));
    uint8_t chars = r.u8();
    ByteSpan name = r.take(2u * chars);
    p.status = r.u8();
    if (r.short_()) return Result::more(r.missing());
    p.name = wire::utf::fromUtf16le(name.data(), name.size());
    pos += r.position();
    auto type = decodeTypeInfo(payload.subspan(pos), version);
    if (!type.ok()) return Result::from(type);
    p.type = type.value;
    pos += type.consumed;
    auto value = decodeValue(p.type, payload.subspan(pos), codePages);
    if (!value.ok()) return Result::from(value);
    p.value = std::move(value.value);
    pos += value.consumed;
    req.parameters.push_back(std::move(p));
  }
  return Result::success(std::move(req), pos);
}

}  // namespace

Decoded<std::vector<RpcRequest>> decodeRpc(ByteSpan payload, TdsVersion version, CodePages& codePages) {
  using Result = Decoded<std::vector<RpcRequest>>;
  AllHeaders headers;
  std::size_t pos = 0;
  if (hasAllHeaders(version)) {
    auto h = decodeAllHeaders(payload);
    if (!h.ok()) return Result::from(h);
    headers = h.value;
    pos = h.consumed;
  }
  std::vector<RpcRequest> requests;
  // Requests follow each other, one separator byte between them; a separator at the very end
  // starts nothing.
  do {
    if (!requests.empty() && ++pos == payload.size()) break;
    auto request = decodeRequest(payload, pos, version, codePages);
    if (!request.ok()) return Result::from(request);
    request.value.headers = headers;
    requests.push_back(std::move(request.value));
    pos = request.consumed;
  } while (pos < payload.size());
  return Result::success(std::move(requests), pos);
}

}  // namespace tds
