// A socket bound to the first address a name resolves to that takes it: the listener's TCP
// socket and the Browser's UDP one are made the same way.
//
// Binding only; accepting and answering stay with their owners, who close the descriptor.
#pragma once

#include <string>

namespace devserver {

struct BoundSocket {
  int fd = -1;
  int port = 0;         // as bound: the one picked when 0 was asked for
  std::string address;  // "host:port", or "[v6]:port"
};

// A socket of `type` (SOCK_STREAM is also set listening, with SO_REUSEADDR) bound to `address`
// and `port`. Throws with `resolveWhat` + the resolver's error when the name does not resolve,
// and with `bindWhat` + the last socket error when no resolution takes the socket.
BoundSocket bindFirst(const std::string& address, int port, int type, const std::string& resolveWhat,
                      const std::string& bindWhat);

}  // namespace devserver
