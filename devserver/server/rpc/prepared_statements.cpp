// The handle store of one connection; see prepared_statements.h. Handles wrap around past
// INT32_MAX and skip those still in use.

#include "server/rpc/prepared_statements.h"

namespace devserver::rpc {

namespace {

// What a statement holds on to: its texts and its names, and a map node's share.
std::size_t bytesOf(const PreparedStatement& s) {
  std::size_t bytes = sizeof(PreparedStatement) + 64 + s.statement.capacity() + s.declaration.capacity();
  for (const DeclaredParameter& p : s.parameters) bytes += sizeof p + p.name.capacity() + p.type.capacity();
  return bytes;
}

}  // namespace

std::variant<int32_t, PreparedStatements::Refusal> PreparedStatements::add(PreparedStatement statement) {
  if (statements_.size() >= kMaxHandles) return Refusal::TooMany;
  const std::size_t bytes = bytesOf(statement);
  if (bytes > maxBytes_ || bytes_ > maxBytes_ - bytes) return Refusal::TooLarge;
  while (statements_.count(next_)) next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  int32_t handle = next_;
  next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  statements_.emplace(handle, std::move(statement));
  bytes_ += bytes;
  return handle;
}

const PreparedStatement* PreparedStatements::find(int32_t handle) const {
  auto it = statements_.find(handle);
  return it == statements_.end() ? nullptr : &it->second;
}

bool PreparedStatements::remove(int32_t handle) {
  auto it = statements_.find(handle);
  if (it == statements_.end()) return false;
  bytes_ -= bytesOf(it->second);
  statements_.erase(it);
  return true;
}

void PreparedStatements::clear() {
  statements_.clear();
  bytes_ = 0;
}

}  // namespace devserver::rpc
