// One stand-in server per test suite, loaded with fixtures/recordset.sql, and connection
// strings for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/connection.h"
#include "devserver_process.h"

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

}  // namespace db
