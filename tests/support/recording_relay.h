// Test helper: a TCP relay on loopback that passes a client's connection on to a server and keeps
// every byte the client sent, so a test can see what crossed the wire in the clear.
//
// One connection at a time, each relayed until either side closes; the bytes of all of them are
// kept in order. What the server sends is passed on, not kept. Stops with the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RecordingRelay {
 public:
  explicit RecordingRelay(int serverPort);
  ~RecordingRelay();
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;

  int port() const { return port_; }
  // Everything clients have sent so far.
  std::vector<uint8_t> clientBytes() const;

 private:
  void serve();

  int serverPort_;
  int listenFd_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<uint8_t> recorded_;
  std::thread thread_;
};

// What a recorded client stream shows in the clear, read as TDS packets and bare TLS records in
// turn (TLS carried inside PRELOGIN packets is skipped with its packet).
struct ClearView {
  std::vector<uint8_t> packetTypes;  // TDS packet types seen outside TLS, in order
  int tlsRecords = 0;                // bare TLS records
  bool readToEnd = false;            // false: something that is neither
};
ClearView readClearView(const std::vector<uint8_t>& stream);

// `text` as UTF-16LE, the form SQL batches and LOGIN7 strings take on the wire.
std::vector<uint8_t> utf16le(const std::string& ascii);
bool containsBytes(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle);

}  // namespace testsupport
