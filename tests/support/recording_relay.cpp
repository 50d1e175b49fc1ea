// The loopback relay that keeps what a client sent, and the helpers that look for clear text in
// it; see recording_relay.h.

#include "recording_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RecordingRelay::RecordingRelay(int serverPort) : serverPort_(serverPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 8) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("relay: cannot listen");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RecordingRelay::~RecordingRelay() {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &c, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::vector<uint8_t> RecordingRelay::clientBytes() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

void RecordingRelay::serve() {
  while (true) {
    pollfd wait[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(wait, 2, -1) < 0 || wait[1].revents) return;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    int server = connectLoopback(serverPort_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    uint8_t buffer[16384];
    bool open = true;
    while (open) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) break;
      if (fds[2].revents) {
        open = false;
        break;
      }
      for (int side = 0; side < 2 && open; ++side) {
        if (!fds[side].revents) continue;
        ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        if (side == 0) {
          std::lock_guard lock(mutex_);
          recorded_.insert(recorded_.end(), buffer, buffer + n);
        }
        int to = side == 0 ? server : client;
        for (ssize_t sent = 0; sent < n;) {
          ssize_t m = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
          if (m <= 0) {
            open = false;
            break;
          }
          sent += m;
        }
      }
    }
    ::close(client);
    ::close(server);
    char peek;
    if (::recv(stopPipe_[0], &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 1) return;
  }
}

ClearView readClearView(const std::vector<uint8_t>& s) {
  ClearView view;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at < 5) return view;
    uint8_t type = s[at];
    if (type >= 20 && type <= 23 && s[at + 1] == 3) {
      at += 5 + ((std::size_t{s[at + 3]} << 8) | s[at + 4]);
      ++view.tlsRecords;
    } else if (type >= 0x01 && type <= 0x12) {
      std::size_t length = (std::size_t{s[at + 2]} << 8) | s[at + 3];
      if (length < 8) return view;
      view.packetTypes.push_back(type);
      at += length;
    } else {
      return view;
    }
  }
  view.readToEnd = at == s.size();
  return view;
}

std::vector<uint8_t> utf16le(const std::string& ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

bool containsBytes(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace testsupport
