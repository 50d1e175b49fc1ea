// Checking ODBC return codes and turning diagnostics into the run-time error; see odbc_call.h.
#include "db/odbc_call.h"

#include <algorithm>

#include "db/command_errors.h"
#include "db/utf16.h"

namespace db {
namespace {

// The driver's own messages (its client library's) use this range; everything else with a
// number came from the server.
bool IsDriverNumber(long native) { return native >= 20000 && native <= 20999; }

bool IsWarning(const DiagnosticRecord& record) { return record.sqlState.rfind("01", 0) == 0; }

// "[FreeTDS][SQL Server]Login failed" -> "Login failed"; a tag is short bracketed ASCII.
std::string WithoutDriverTags(std::string text) {
  while (!text.empty() && text[0] == '[') {
    auto close = text.find(']');
    if (close == std::string::npos || close > 40) break;
    bool ascii = std::all_of(text.begin() + 1, text.begin() + close,
                             [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!ascii) break;
    text.erase(0, close + 1);
  }
  return text;
}

void AppendLine(std::string& description, const std::string& line) {
  if (line.empty()) return;
  // The driver repeats some texts, once per attempt.
  std::size_t start = 0;
  while (start <= description.size()) {
    auto end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    if (description.compare(start, end - start, line) == 0) return;
    start = end + 1;
  }
  if (!description.empty()) description += '\n';
  description += line;
}

long ErrorNumber(const std::vector<DiagnosticRecord>& records, CallKind kind) {
  if (kind == CallKind::Connect) {
    bool refused = std::any_of(records.begin(), records.end(), [](const DiagnosticRecord& r) {
      return r.sqlState == "28000" || r.nativeError == 18456;
    });
    return refused ? platform::kErrProviderLogin : platform::kErrProviderGeneric;
  }
  if (kind == CallKind::Command) {
    bool link = std::any_of(records.begin(), records.end(), [](const DiagnosticRecord& r) {
      return r.sqlState.rfind("08", 0) == 0 || r.sqlState == "HYT00" || r.sqlState == "HYT01";
    });
    bool failed = std::any_of(records.begin(), records.end(),
                              [](const DiagnosticRecord& r) { return !IsWarning(r); });
    return !link && failed ? platform::kErrProviderCommand : platform::kErrProviderGeneric;
  }
  return platform::kErrProviderGeneric;
}

}  // namespace

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DiagnosticRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT number = 1;; ++number) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::u16string text(512, u'\0');
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &native,
                                  reinterpret_cast<SQLWCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.assign(static_cast<std::size_t>(length) + 1, u'\0');
      rc = SQLGetDiagRecW(handleType, handle, number, state, &native,
                          reinterpret_cast<SQLWCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                      text.size()));
    DiagnosticRecord record;
    for (SQLWCHAR c : state) {
      if (c) record.sqlState += static_cast<char>(c);
    }
    record.nativeError = native;
    record.text = Utf16ToUtf8(text);
    records.push_back(std::move(record));
  }
  return records;
}

platform::RunTimeError ErrorFromDiagnostics(const std::vector<DiagnosticRecord>& records,
                                            CallKind kind, SQLRETURN rc) {
  std::string description;
  for (const auto& record : records) {
    if (!IsWarning(record) && record.nativeError != 0 && !IsDriverNumber(record.nativeError))
      AppendLine(description, WithoutDriverTags(record.text));
  }
  if (description.empty()) {
    for (const auto& record : records) {
      if (!IsWarning(record)) AppendLine(description, WithoutDriverTags(record.text));
    }
    for (const auto& record : records) {
      if (IsWarning(record)) AppendLine(description, WithoutDriverTags(record.text));
    }
  }
  if (description.empty())
    description = "ODBC 调用失败（返回码 " + std::to_string(rc) + "），驱动程序未给出原因。";
  return platform::RunTimeError(ErrorNumber(records, kind), description);
}

SQLRETURN Check(SQLRETURN rc, std::initializer_list<SQLRETURN> accepted, SQLSMALLINT handleType,
                SQLHANDLE handle, CallKind kind) {
  if (std::find(accepted.begin(), accepted.end(), rc) != accepted.end()) return rc;
  const auto records = ReadDiagnostics(handleType, handle);
  platform::RunTimeError error = ErrorFromDiagnostics(records, kind, rc);
  if (kind == CallKind::Command) {
    auto has = [&](const char* state) {
      return std::any_of(records.begin(), records.end(), [&](const DiagnosticRecord& r) { return r.sqlState == state; });
    };
    if (has("HYT00")) throw CommandInterrupted(CommandInterrupted::Reason::TimedOut, error);
    if (has("HY008")) throw CommandInterrupted(CommandInterrupted::Reason::Cancelled, error);
  }
  throw error;
}

std::vector<std::string> RegisteredDrivers(SQLHENV environment) {
  std::vector<std::string> names;
  SQLWCHAR name[256];
  SQLWCHAR attributes[2];
  SQLSMALLINT nameLength = 0, attributesLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (true) {
    SQLRETURN rc = SQLDriversW(environment, direction, name, 256, &nameLength, attributes, 2, &attributesLength);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 255);
    names.push_back(Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), length)));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

}  // namespace db
