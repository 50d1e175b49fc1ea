// The prepared statements of one connection, as sp_prepare and sp_prepexec leave them for
// sp_execute and sp_unprepare. ODBC's SQLPrepare/SQLExecute arrive this way through FreeTDS,
// and unixODBC's isql prepares every statement it runs.
//
// A handle is an int, per connection, from 1 up; it stands for the statement text and its
// declared parameters. The values sent with sp_execute are converted to the declared types,
// as sp_executesql's are. Cursors (sp_cursorprepare and friends) are not offered.
//
// A client that prepares without ever unpreparing is stopped twice: by the number of handles
// and by the bytes their texts take (--prepared-memory), past which sp_prepare fails with 701
// and the session goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/rpc/parameters.h"

namespace devserver::rpc {

struct PreparedStatement {
  std::string statement;
  std::string declaration;                   // "@P1 int, @P2 nvarchar(10)" or ""
  std::vector<DeclaredParameter> parameters;  // the declaration's, in order
};

class PreparedStatements {
 public:
  static constexpr std::size_t kMaxHandles = 10000;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;

  explicit PreparedStatements(std::size_t maxBytes = kDefaultMaxBytes) : maxBytes_(maxBytes) {}

  enum class Refusal { TooMany, TooLarge };
  // The new handle, or why there is none: kMaxHandles in use, or the texts would pass maxBytes.
  std::variant<int32_t, Refusal> add(PreparedStatement statement);
  const PreparedStatement* find(int32_t handle) const;
  bool remove(int32_t handle);
  void clear();  // a connection reset

 private:
  std::map<int32_t, PreparedStatement> statements_;
  int32_t next_ = 1;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
};

}  // namespace devserver::rpc
