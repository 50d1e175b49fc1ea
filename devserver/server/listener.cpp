// The listening socket and one thread per connection; see listener.h. What a connection
// does is connection.cpp's.

#include "server/listener.h"

#include "server/bound_socket.h"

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
#include <chrono>
#include <condition_variable>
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

namespace {

// Clients past the limit that are being told so at once. A refusal is a PRELOGIN and a
// LOGIN7 away, so a client past these waits a moment for one to finish; only one that
// still finds no place after kRefusalWait is closed without its 17809.
constexpr int kMaxRefusing = 64;
constexpr auto kRefusalWait = std::chrono::seconds(5);
// Out of descriptors: the first pause, doubled up to the last while it lasts.
constexpr int kFirstPauseMs = 50, kLastPauseMs = 1000;
// After a stop request, how long the sessions have to see it and end.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);
using Clock = std::chrono::steady_clock;

struct Worker {
  std::thread thread;
  bool finished = false;  // under Shared::mutex
};

// What the connections' threads share with the accept loop. They hold it too, so that a
// thread left running after a stop that timed out never touches a finished stack frame.
struct Shared {
  std::mutex mutex;
  std::condition_variable ended;  // a connection's thread finished
  std::set<int> open;             // descriptors of connections still being served
  int serving = 0, refusing = 0;
  std::list<std::unique_ptr<Worker>> workers;
};

bool stopRequested(int stopFd, int waitMs = 0) {
  pollfd stop{stopFd, POLLIN, 0};
  return ::poll(&stop, 1, waitMs) > 0;
}

// Joins the threads of connections that have ended.
void reapFinished(Shared& shared) {
  std::list<std::unique_ptr<Worker>> done;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (auto it = shared.workers.begin(); it != shared.workers.end();) {
      auto next = std::next(it);
      if ((*it)->finished) done.splice(done.end(), shared.workers, it);
      it = next;
    }
  }
  for (auto& w : done) w->thread.join();
}

// What waiting for the next client came to: a stop request, or a descriptor (-1: none this
// time, try again).
struct Accepted {
  bool stop = false;
  int client = -1;
};

// Waits for a client or a stop request. Out of descriptors, `pauseMs` grows and the next
// call waits that long before it accepts again; an accepted client sets it back to 0.
Accepted acceptNext(int listenFd, int stopFd, int& pauseMs, Shared& shared) {
  // Out of descriptors: only a stop request ends the pause, then accepting resumes.
  if (pauseMs > 0 && stopRequested(stopFd, pauseMs)) return {.stop = true};
  pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  int n = ::poll(fds, 2, -1);
  if (n < 0) return {.stop = errno != EINTR};
  if (fds[1].revents) return {.stop = true};
  if (!(fds[0].revents & POLLIN)) return {};
  int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  reapFinished(shared);
  if (client < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      if (pauseMs == 0) std::fprintf(stderr, "acctcheck-devserver: out of file descriptors or memory (%s); "
                                              "accepting pauses\n", std::strerror(errno));
      pauseMs = pauseMs == 0 ? kFirstPauseMs : std::min(pauseMs * 2, kLastPauseMs);
    }
    return {};
  }
  pauseMs = 0;
  return {.client = client};
}

enum class Admission { Serve, Refuse, Closed, Stop };

// Counts the client in as served or refused. Past both limits it waits up to kRefusalWait for
// a place; a client that finds none, or that a stop request overtakes, is closed (Closed, Stop).
Admission admit(Shared& shared, int client, int maxConnections, int stopFd) {
  std::unique_lock<std::mutex> lock(shared.mutex);
  bool stop = false;
  auto until = Clock::now() + kRefusalWait;
  while (shared.serving >= maxConnections && shared.refusing >= kMaxRefusing && Clock::now() < until) {
    shared.ended.wait_until(lock, std::min(until, Clock::now() + std::chrono::milliseconds(50)));
    if (stopRequested(stopFd)) {
      stop = true;
      break;
    }
  }
  bool refuse = shared.serving >= maxConnections;
  if (stop || (refuse && shared.refusing >= kMaxRefusing)) {
    ::close(client);
    return stop ? Admission::Stop : Admission::Closed;
  }
  shared.open.insert(client);
  ++(refuse ? shared.refusing : shared.serving);
  return refuse ? Admission::Refuse : Admission::Serve;
}

// Undoes admit once the client is done with. The caller holds shared.mutex.
void release(Shared& shared, int client, bool refuse) {
  shared.open.erase(client);
  ::close(client);
  --(refuse ? shared.refusing : shared.serving);
}

// Runs `serve` for an admitted client on a thread of its own.
void startWorker(const std::shared_ptr<Shared>& shared, int client, bool refuse,
                 const std::function<void(int fd, bool refuse)>& serve) {
  int one = 1;
  // Replies are written packet by packet; waiting for more data would only add latency.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto worker = std::make_unique<Worker>();
  Worker* w = worker.get();
  try {
    std::lock_guard<std::mutex> lock(shared->mutex);
    w->thread = std::thread([shared, serve, client, w, refuse] {
      serve(client, refuse);
      std::lock_guard<std::mutex> lock(shared->mutex);
      release(*shared, client, refuse);
      w->finished = true;
      shared->ended.notify_all();
    });
    shared->workers.push_back(std::move(worker));
  } catch (const std::system_error&) {
    // No thread for it: turn the client away rather than stop serving the others.
    std::lock_guard<std::mutex> lock(shared->mutex);
    release(*shared, client, refuse);
  }
}

// Sets `stopping`, shuts the open connections down and waits kStopGrace for their threads.
// False when some still run: their threads are detached and keep `shared` alive.
bool endSessions(Shared& shared, std::atomic<bool>& stopping) {
  // Running statements see `stopping` at their next look at the client; idle sessions see
  // their socket end. Either way each session rolls back what it left open.
  stopping = true;
  std::unique_lock<std::mutex> lock(shared.mutex);
  for (int client : shared.open) ::shutdown(client, SHUT_RDWR);
  shared.ended.wait_until(lock, Clock::now() + kStopGrace, [&] { return shared.open.empty(); });
  if (!shared.open.empty()) {
    // A session that does not stop in time must not keep the process; the caller ends it.
    for (auto& w : shared.workers) w->thread.detach();
    return false;
  }
  std::list<std::unique_ptr<Worker>> workers = std::move(shared.workers);
  lock.unlock();
  for (auto& w : workers) w->thread.join();
  return true;
}

}  // namespace

bool Listener::run(int stopFd, int maxConnections, std::atomic<bool>& stopping,
                   const std::function<void(int fd, bool refuse)>& serve) {
  auto shared = std::make_shared<Shared>();
  int pauseMs = 0;
  for (;;) {
    Accepted next = acceptNext(fd_, stopFd, pauseMs, *shared);
    if (next.stop) break;
    if (next.client < 0) continue;
    Admission admission = admit(*shared, next.client, maxConnections, stopFd);
    if (admission == Admission::Stop) break;
    if (admission == Admission::Closed) continue;
    startWorker(shared, next.client, admission == Admission::Refuse, serve);
  }
  ::close(fd_);
  fd_ = -1;
  return endSessions(*shared, stopping);
}

}  // namespace devserver
