// One stand-in server per test suite, loaded with fixtures/recordset.sql, connection strings for
// it, and the check that a call fails with a given run-time error.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/connection.h"
#include "devserver_process.h"
#include "platform/run_time_error.h"

namespace db {

class ServerTest : public testing::Test {
 protected:
  static constexpr const char* kPassword = "Db-Test_pw1";

  static void SetUpTestSuite() {
    server = std::make_unique<testsupport::DevServerProcess>(
        kPassword, std::vector<std::string>{testsupport::testsSourceDir() + "/db/fixtures/recordset.sql"});
  }
  static void TearDownTestSuite() { server.reset(); }

  static std::string ConnectString(const std::string& catalog = "acctcheck_db_test",
                                   const std::string& password = kPassword) {
    return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;PWD=" + password +
           ";Initial Catalog=" + catalog + ";Data Source=" + server->dataSource();
  }

  // An open connection on the fixture database.
  static std::unique_ptr<Connection> Open(const std::string& catalog = "acctcheck_db_test") {
    auto connection = std::make_unique<Connection>();
    connection->setConnectionString(ConnectString(catalog));
    connection->Open();
    return connection;
  }

  static inline std::unique_ptr<testsupport::DevServerProcess> server;
};

// `call` must throw platform::RunTimeError with `number`; the description is shown when the
// number differs.
template <class Call>
void expectError(long number, Call&& call) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << number;
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), number) << e.description();
  }
}

}  // namespace db
