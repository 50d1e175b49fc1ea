// The Browser's UDP socket and its one thread; see browser.h. Building an answer is a pure
// function of the request, so the fuzz target runs it without a socket.

#include "server/browser.h"

#include "server/bound_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace devserver {

namespace {

// Request and response types (MC-SQLR 2.2).
constexpr uint8_t kClntBcastEx = 0x02;
constexpr uint8_t kClntUcastEx = 0x03;
constexpr uint8_t kClntUcastInst = 0x04;
constexpr uint8_t kSvrResp = 0x05;
// CLNT_UCAST_INST carries at most 32 bytes of name, its NUL included.
constexpr std::size_t kMaxInstanceNameBytes = 32;
// The largest request worth reading; anything longer is not one of ours.
constexpr std::size_t kMaxRequestBytes = 64;

std::vector<uint8_t> response(const std::string& data) {
  std::vector<uint8_t> out(3 + data.size());
  out[0] = kSvrResp;
  out[1] = static_cast<uint8_t>(data.size() & 0xFF);  // RESP_DATA length, little-endian
  out[2] = static_cast<uint8_t>(data.size() >> 8);
  std::memcpy(out.data() + 3, data.data(), data.size());
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> browserReply(std::span<const uint8_t> request, const BrowserInstance& instance) {
  if (request.empty()) return std::nullopt;
  std::string line = "ServerName;" + instance.serverName + ";InstanceName;" + instance.instanceName +
                     ";IsClustered;No;Version;" + instance.version + ";tcp;" + std::to_string(instance.tcpPort) + ";;";
  switch (request[0]) {
    case kClntBcastEx:
    case kClntUcastEx:
      if (request.size() != 1) return std::nullopt;
      return response(line);
    case kClntUcastInst: {
      auto name = request.subspan(1);
      if (name.size() > kMaxInstanceNameBytes) return std::nullopt;
      // The NUL is what the message describes; clients send it, but a name without it is as clear.
      std::size_t length = 0;
      while (length < name.size() && name[length] != 0) ++length;
      for (std::size_t i = length; i < name.size(); ++i)
        if (name[i] != 0) return std::nullopt;
      std::string asked(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
      if (asked.empty() || strcasecmp(asked.c_str(), instance.instanceName.c_str()) != 0) return std::nullopt;
      return response(line);
    }
    default:
      return std::nullopt;
  }
}

Browser::Browser(const std::string& address, int port, BrowserInstance instance) : instance_(std::move(instance)) {
  BoundSocket bound = bindFirst(address, port, SOCK_DGRAM, "cannot resolve the Browser's address '" + address + "': ",
                                "cannot answer SQL Server Browser requests on UDP " + address + ":" +
                                    std::to_string(port) + ": ");
  fd_ = bound.fd;
  bound_ = std::move(bound.address);
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot start the Browser: pipe failed");
  }
  thread_ = std::thread([this] { serve(); });
}

Browser::~Browser() {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_[1], &c, 1);
  thread_.join();
  ::close(fd_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void Browser::serve() {
  uint8_t request[kMaxRequestBytes + 1];
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    ssize_t n = ::recvfrom(fd_, request, sizeof request, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0 || static_cast<std::size_t>(n) > kMaxRequestBytes) continue;
    auto reply = browserReply(std::span<const uint8_t>(request, static_cast<std::size_t>(n)), instance_);
    if (reply)
      ::sendto(fd_, reply->data(), reply->size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace devserver
