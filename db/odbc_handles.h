// Owning wrappers for ODBC handles: each frees its handle once, when it goes away or is reset.
//
// Only the access layer's own sources include this; the public headers stay free of ODBC types.
#pragma once

#include "db/odbc_headers.h"

#include <utility>

namespace db {

template <SQLSMALLINT Type>
class OdbcHandle {
 public:
  static constexpr SQLSMALLINT kType = Type;

  OdbcHandle() = default;
  explicit OdbcHandle(SQLHANDLE handle) : handle_(handle) {}
  ~OdbcHandle() { reset(); }
  OdbcHandle(OdbcHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OdbcHandle& operator=(OdbcHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  SQLHANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  // Freeing cannot be reported to anyone useful, so its status is not looked at.
  void reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(Type, std::exchange(handle_, nullptr));
  }

 private:
  SQLHANDLE handle_ = nullptr;
};

using EnvironmentHandle = OdbcHandle<SQL_HANDLE_ENV>;
using ConnectionHandle = OdbcHandle<SQL_HANDLE_DBC>;
using StatementHandle = OdbcHandle<SQL_HANDLE_STMT>;

}  // namespace db
