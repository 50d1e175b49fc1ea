// The listening socket and the connections' threads: one thread per connection, each one
// independent, so a connection that fails or hangs never stops the others. At most
// `maxConnections` are served at once; a few more are let in only to be told so, and the rest
// wait in the backlog for them. Out of descriptors, accepting pauses instead of spinning.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace devserver {

class Listener {
 public:
  // Binds and listens. Throws std::runtime_error naming the address when that fails.
  Listener(const std::string& address, int port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // "ADDR:PORT" as bound (the port the system picked for port 0; IPv6 in brackets).
  const std::string& boundAddress() const { return bound_; }
  int port() const { return port_; }

  // Accepts until `stopFd` becomes readable, running `serve(fd, refuse)` on a thread per
  // connection; `refuse` is true for a client past `maxConnections`. Then sets `stopping`,
  // shuts every open connection down and waits for their threads: true when all ended, false
  // when some were still running after 1.5 s (they are left running; the caller must end the
  // process without destroying what they use). `serve` must not close the descriptor.
  bool run(int stopFd, int maxConnections, std::atomic<bool>& stopping,
           const std::function<void(int fd, bool refuse)>& serve);

 private:
  int fd_ = -1;
  std::string bound_;
  int port_ = 0;
};

}  // namespace devserver
