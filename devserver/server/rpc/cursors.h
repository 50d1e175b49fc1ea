// Server cursors as ODBC and CT-Library drivers open them over RPC: sp_cursoropen (or
// sp_cursorprepare and sp_cursorexecute, or sp_cursorprepexec), sp_cursorfetch, sp_cursor
// (positioned update, delete and insert, and SETPOSITION), sp_cursoroption and sp_cursorclose.
//
// A cursor keeps its result set in the connection's memory when it opens, and the engine tells
// each row's source rows (engine::CursorSource). A static cursor shows that snapshot; a keyset
// cursor, and a dynamic one served as keyset (the conversion SQL Server documents and reports
// in @scrollopt), reads each fetch's rows again by their keys, a row gone since being a hole.
// sp_cursor's positioned changes run on the source rows as UPDATE/DELETE ... WHERE CURRENT OF,
// as do those statements naming the cursor, and are kept in the snapshot so a static refetch
// shows them. Rows no stored table stands behind are found by their fetched values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "engine/engine.h"

namespace devserver::rpc {

struct Cursor {
  std::string statement;
  std::string table;  // the first table of FROM, which sp_cursor changes unless told; "" when not known
  std::string name;   // sp_cursoroption CURSOR_NAME
  int32_t scrollOption = 0;
  int32_t concurrency = 0;
  std::vector<wire::ColumnInfo> columns;
  std::vector<wire::Row> rows;
  std::vector<bool> deleted;  // rows removed through the cursor or found gone: holes on refetch
  int64_t start = 0;          // first row of the current rowset, 1-based; 0 before the first
  int64_t rowsetSize = 1;     // the last fetch's row count, for NEXT and positioned changes
  int64_t positioned = 1;     // the rowset's row WHERE CURRENT OF means: SETPOSITION's, else its first
  engine::CursorSource source;
  std::size_t bytes = 0;      // what its rows take, counted against Cursors::kMaxBytes
};

// What a row takes in memory, near enough to bound a connection's cursors by.
std::size_t rowBytes(const wire::Row& row);

// A statement sp_cursorprepare keeps for sp_cursorexecute.
struct PreparedCursor {
  std::string statement;
  std::string declaration;  // "@P1 int" or ""
  int32_t scroll = 0;
  int32_t concurrency = 0;
};

class Cursors final : public engine::CursorDirectory {
 public:
  // A client that opens without ever closing is stopped here.
  static constexpr std::size_t kMaxCursors = 10000;
  // The rows all of one connection's cursors may hold; an open past it fails with 701.
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

  std::size_t bytesLeft() const { return kMaxBytes - bytes_; }

  // The new handle, 0 when kMaxCursors are open.
  int32_t add(Cursor cursor);
  Cursor* find(int32_t handle);
  bool remove(int32_t handle);

  // Prepared cursor statements: their own handles, 0 when kMaxCursors are kept.
  int32_t prepare(PreparedCursor statement);
  const PreparedCursor* prepared(int32_t handle) const;
  bool unprepare(int32_t handle);

  // A connection reset: every cursor and prepared cursor statement goes.
  void clear();

  std::optional<engine::CursorPosition> position(const std::string& name, int& error) override;
  void currentRowChanged(const std::string& name, bool deleted) override;

 private:
  Cursor* named(const std::string& name);
  // The cursor's row WHERE CURRENT OF means, 0-based; nullopt when it stands on none.
  static std::optional<std::size_t> currentRow(const Cursor& cursor);

  std::map<int32_t, Cursor> cursors_;
  int32_t next_ = 180150001;  // SQL Server's handles look like this; clients only echo them
  std::size_t bytes_ = 0;
  std::map<int32_t, PreparedCursor> prepared_;
  int32_t nextPrepared_ = 1;
};

}  // namespace devserver::rpc
