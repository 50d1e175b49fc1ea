// The listening socket and one thread per connection; see listener.h. What a connection
// does is connection.cpp's.

#include "listener.h"

#include "bound_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace devserver {

Listener::Listener(const std::string& address, int port) {
  BoundSocket bound = bindFirst(address, port, SOCK_STREAM, "cannot resolve listen address '" + address + "': ",
                                "cannot listen on " + address + ":" + std::to_string(port) + ": ");
  fd_ = bound.fd;
  port_ = bound.port;
  bound_ = std::move(bound.address);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

void Listener::run(int stopFd, int maxConnections, const std::function<void(int fd, bool refuse)>& serve) {
  struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  // Clients past the limit that are still being told so; more than this are just closed.
  constexpr int kMaxRefusing = 16;
  // Out of descriptors: the first pause, doubled up to the last while it lasts.
  constexpr int kFirstPauseMs = 50, kLastPauseMs = 1000;
  std::list<std::unique_ptr<Worker>> workers;
  std::mutex openMutex;
  std::set<int> open;  // descriptors of connections still being served
  std::atomic<int> serving{0}, refusing{0};
  int pauseMs = 0;

  auto reap = [&] {
    for (auto it = workers.begin(); it != workers.end();) {
      if ((*it)->finished) {
        (*it)->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  };

  while (true) {
    if (pauseMs > 0) {
      // Out of descriptors: only a stop request ends the pause, then accepting resumes.
      pollfd stop{stopFd, POLLIN, 0};
      if (::poll(&stop, 1, pauseMs) > 0) break;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    reap();
    if (client < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (pauseMs == 0) std::fprintf(stderr, "acctcheck-devserver: out of file descriptors or memory (%s); "
                                                "accepting pauses\n", std::strerror(errno));
        pauseMs = pauseMs == 0 ? kFirstPauseMs : std::min(pauseMs * 2, kLastPauseMs);
      }
      continue;
    }
    pauseMs = 0;
    bool refuse = serving.load() >= maxConnections;
    if (refuse && refusing.load() >= kMaxRefusing) {
      ::close(client);
      continue;
    }
    int one = 1;
    // Replies are written packet by packet; waiting for more data would only add latency.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(openMutex);
      open.insert(client);
    }
    std::atomic<int>& count = refuse ? refusing : serving;
    ++count;
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    try {
      w->thread = std::thread([&, client, w, refuse] {
        serve(client, refuse);
        {
          std::lock_guard<std::mutex> lock(openMutex);
          open.erase(client);
          ::close(client);
        }
        --(refuse ? refusing : serving);
        w->finished = true;
      });
      workers.push_back(std::move(worker));
    } catch (const std::system_error&) {
      // No thread for it: turn the client away rather than stop serving the others.
      --count;
      std::lock_guard<std::mutex> lock(openMutex);
      open.erase(client);
      ::close(client);
    }
  }

  ::close(fd_);
  fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(openMutex);
    for (int client : open) ::shutdown(client, SHUT_RDWR);
  }
  for (auto& w : workers) w->thread.join();
}

}  // namespace devserver
