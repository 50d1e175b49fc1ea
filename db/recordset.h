// ADO's Recordset: the rows of one statement's result.
//
// A static record set (Open with cursor type 3) is fetched whole when it opens; the one that
// Connection::Execute returns reads ahead row by row. Values are UTF-8 text, whatever the
// server's code page or UTF-16; NULL is nullopt.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace db {

class Connection;
class DataSource;

enum CursorTypeEnum : long { adOpenForwardOnly = 0, adOpenStatic = 3 };
enum LockTypeEnum : long { adLockReadOnly = 1, adLockPessimistic = 2 };

class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  void Open(const std::string& source, Connection& activeConnection,
            long cursorType = adOpenStatic, long lockType = adLockPessimistic, long options = -1);
  // ADO's EOF (the name is a macro in <cstdio>).
  bool Eof() const;
  // The value of field `name` in the current row (case-insensitive name).
  std::optional<std::string> Fields(const std::string& name) const;
  void MoveNext();
  long State() const;
  void Close();

  // The data-binding interface: every row of the result, shared; valid after Close.
  std::shared_ptr<const db::DataSource> DataSource() const;

  struct Impl;
  explicit Recordset(std::unique_ptr<Impl> impl);  // for Connection::Execute

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
