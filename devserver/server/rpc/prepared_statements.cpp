// The handle store of one connection; see prepared_statements.h. Handles wrap around past
// INT32_MAX and skip those still in use.

#include "server/rpc/prepared_statements.h"

namespace devserver::rpc {

std::optional<int32_t> PreparedStatements::add(PreparedStatement statement) {
  if (statements_.size() >= kMaxHandles) return std::nullopt;
  while (statements_.count(next_)) next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  int32_t handle = next_;
  next_ = next_ == INT32_MAX ? 1 : next_ + 1;
  statements_.emplace(handle, std::move(statement));
  return handle;
}

const PreparedStatement* PreparedStatements::find(int32_t handle) const {
  auto it = statements_.find(handle);
  return it == statements_.end() ? nullptr : &it->second;
}

bool PreparedStatements::remove(int32_t handle) { return statements_.erase(handle) > 0; }

}  // namespace devserver::rpc
