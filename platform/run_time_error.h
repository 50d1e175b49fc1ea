// The program's one run-time error: a number and a description.
//
// Every failing call in the tool (database layer, controls, program start) throws it; only the
// guard around event handlers (error_guard.h) catches it, shows the error box and ends the
// program. Header-only, so the database layer can raise it without depending on widgets.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }
  std::string description() const { return what(); }

 private:
  long number_;
};

// Numbers the tool raises itself, as the classic run-time reports them.
inline constexpr long kErrOverflow = 6;          // "溢出"
inline constexpr long kErrFileNotFound = 53;     // a program to start was not found
inline constexpr long kErrInvalidUseOfNull = 94; // "无效使用 Null": NULL where text is required
// Provider errors carry ADO's HRESULTs, as signed 32-bit numbers.
inline constexpr long kErrProviderGeneric = -2147467259;   // 0x80004005 E_FAIL
inline constexpr long kErrProviderCommand = -2147217900;   // 0x80040E14 DB_E_ERRORSINCOMMAND
inline constexpr long kErrProviderLogin = -2147217843;     // 0x80040E4D DB_SEC_E_AUTH_FAILED
inline constexpr long kErrProviderArgs = -2147217887;      // 0x80040E21 DB_E_ERRORSOCCURRED

}  // namespace platform
