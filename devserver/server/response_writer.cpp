// One connection's reply leaving as packets of the negotiated size; see
// response_writer.h. The bytes of each token come from tds/.

#include "server/response_writer.h"

namespace devserver {

ResponseWriter::ResponseWriter(Socket& socket, std::size_t packetSize)
    : socket_(socket), splitter_(tds::MessageType::TabularResult, 0, packetSize) {
  emit_ = [this](std::span<const uint8_t> header, std::span<const uint8_t> body) {
    ++packets_;
    socket_.write(header, body);
  };
}

void ResponseWriter::send(bool last) {
  if (socket_.broken()) {
    splitter_.payload().clear();
    return;
  }
  if (last) splitter_.finish(emit_);
  else splitter_.flushFull(emit_);
}

void ResponseWriter::flushAll() {
  if (socket_.broken()) {
    splitter_.payload().clear();
    return;
  }
  splitter_.flushAll(emit_);
}

}  // namespace devserver
