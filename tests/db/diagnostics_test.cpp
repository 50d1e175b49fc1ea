// Turning the driver's diagnostic records into the run-time error: which number, and which texts
// the user reads. The records are shaped as FreeTDS 1.3.17 reports them.
#include <gtest/gtest.h>

#include "db/odbc_call.h"

namespace db {
namespace {

struct DiagnosticCase {
  const char* name;
  CallKind kind;
  std::vector<DiagnosticRecord> records;
  long number;
  std::string description;
  friend void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorFromDiagnosticsTest : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(ErrorFromDiagnosticsTest, NumberAndDescription) {
  auto error = ErrorFromDiagnostics(GetParam().records, GetParam().kind, SQL_ERROR);
  EXPECT_EQ(error.number(), GetParam().number);
  EXPECT_EQ(error.description(), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorFromDiagnosticsTest,
    testing::Values(
        DiagnosticCase{"RefusedLogin", CallKind::Connect,
                       {{"28000", 18456, "[FreeTDS][SQL Server]Login failed for user 'SA'."},
                        {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
                       platform::kErrProviderLogin, "Login failed for user 'SA'."},
        DiagnosticCase{"MissingCatalogAtLogin", CallKind::Connect,
                       {{"42000", 4060, "[FreeTDS][SQL Server]Cannot open database \"x\" requested by the login. The login failed."},
                        {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
                       platform::kErrProviderGeneric,
                       "Cannot open database \"x\" requested by the login. The login failed."},
        DiagnosticCase{"NetworkFaultKeepsTheDriversDetail", CallKind::Connect,
                       {{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"},
                        {"01000", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"},
                        {"01000", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"}},
                       platform::kErrProviderGeneric,
                       "Unable to connect to data source\nUnable to connect: Adaptive Server is unavailable or does not exist"},
        DiagnosticCase{"StatementError", CallKind::Command,
                       {{"42S02", 208, "[FreeTDS][SQL Server]Invalid object name '账套..accinformation'."}},
                       platform::kErrProviderCommand, "Invalid object name '账套..accinformation'."},
        DiagnosticCase{"ServerInfoAfterErrorLeftOut", CallKind::Command,
                       {{"22001", 8152, "[FreeTDS][SQL Server]String or binary data would be truncated."},
                        {"01000", 3621, "[FreeTDS][SQL Server]The statement has been terminated."}},
                       platform::kErrProviderCommand, "String or binary data would be truncated."},
        DiagnosticCase{"LinkFailureDuringCommand", CallKind::Command,
                       {{"08S01", 0, "[FreeTDS][SQL Server]Communication link failure"}},
                       platform::kErrProviderGeneric, "Communication link failure"},
        DiagnosticCase{"TimeoutDuringCommand", CallKind::Command,
                       {{"HYT00", 0, "[FreeTDS][SQL Server]Query timeout expired"}},
                       platform::kErrProviderGeneric, "Query timeout expired"},
        DiagnosticCase{"NoRecords", CallKind::Other, {}, platform::kErrProviderGeneric,
                       "ODBC 调用失败（返回码 -1），驱动程序未给出原因。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace db
