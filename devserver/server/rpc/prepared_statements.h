// The prepared statements of one connection, as sp_prepare and sp_prepexec leave them for
// sp_execute and sp_unprepare. ODBC's SQLPrepare/SQLExecute arrive this way through FreeTDS,
// and unixODBC's isql prepares every statement it runs.
//
// A handle is an int, per connection, from 1 up; it stands for the statement text and the
// names of its declared parameters. The values sent with sp_execute carry their own types,
// as sp_executesql's do. Cursors (sp_cursorprepare and friends) are not offered.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver::rpc {

struct PreparedStatement {
  std::string statement;
  std::string declaration;             // "@P1 int, @P2 nvarchar(10)" or ""
  std::vector<std::string> names;      // the declaration's parameter names, in order
};

class PreparedStatements {
 public:
  // A client that prepares without ever unpreparing is stopped here.
  static constexpr std::size_t kMaxHandles = 10000;

  // The new handle, or nullopt when kMaxHandles are in use.
  std::optional<int32_t> add(PreparedStatement statement);
  const PreparedStatement* find(int32_t handle) const;
  bool remove(int32_t handle);

 private:
  std::map<int32_t, PreparedStatement> statements_;
  int32_t next_ = 1;
};

}  // namespace devserver::rpc
