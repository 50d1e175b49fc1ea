// The SQL Server Browser's answers (MC-SQLR) for this server's one named instance: a client that
// knows only HOST\INSTANCE asks UDP port 1434 which TCP port the instance listens on.
//
// Answers CLNT_UCAST_INST for the instance's name (any case) and CLNT_UCAST_EX / CLNT_BCAST_EX
// with the list of instances, which here is this one. An unknown name, a malformed request
// and the requests not listed (DAC, the old debugging ones) get no answer, as from the real
// service. Two stand-ins cannot share the port; the second one's start fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

struct BrowserInstance {
  std::string serverName;  // the machine's name
  std::string instanceName;
  std::string version;     // "15.0.2000.5"
  int tcpPort = 0;
};

// The SVR_RESP datagram for one request, or nothing when the service stays silent.
std::optional<std::vector<uint8_t>> browserReply(std::span<const uint8_t> request, const BrowserInstance& instance);

class Browser {
 public:
  // Binds the UDP port (0: the system picks one). Throws std::runtime_error naming the address.
  Browser(const std::string& address, int port, BrowserInstance instance);
  ~Browser();  // stops answering
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // "ADDR:PORT" as bound.
  const std::string& boundAddress() const { return bound_; }

 private:
  void serve();

  BrowserInstance instance_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::string bound_;
  std::thread thread_;
};

}  // namespace devserver
