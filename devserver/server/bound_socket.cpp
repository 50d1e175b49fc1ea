// Resolving, binding and naming a server socket; see bound_socket.h.

#include "server/bound_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace devserver {

BoundSocket bindFirst(const std::string& address, int port, int type, const std::string& resolveWhat,
                      const std::string& bindWhat) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw std::runtime_error(resolveWhat + gai_strerror(rc));
  BoundSocket bound;
  std::string lastError = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (type == SOCK_STREAM) {
      int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && (type != SOCK_STREAM || ::listen(fd, 128) == 0)) {
      bound.fd = fd;
      break;
    }
    lastError = std::strerror(errno);
    ::close(fd);
  }
  freeaddrinfo(found);
  if (bound.fd < 0) throw std::runtime_error(bindWhat + lastError);

  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(bound.fd, reinterpret_cast<sockaddr*>(&ss), &len);
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, serv, sizeof serv,
              NI_NUMERICHOST | NI_NUMERICSERV);
  bound.port = std::atoi(serv);
  bound.address = ss.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + serv : std::string(host) + ":" + serv;
  return bound;
}

}  // namespace devserver
