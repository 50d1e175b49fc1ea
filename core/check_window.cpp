// frmUpdate's three handlers and ShowResult; see check_window.h. Everything the check run sends
// is built in check/check_statements.
#include "core/check_window.h"

#include "check/check_statements.h"
#include "core/layout.h"
#include "db/connection.h"
#include "db/data_source.h"
#include "db/recordset.h"
#include "platform/program_start.h"
#include "startup/mod_login.h"

namespace core {

void CheckWindow::comboDatabase_Click(std::int16_t index) {
  strNormalDb_ = view_.comboDatabaseItem(index);
}

void CheckWindow::Label6_Click() { platform::openAddress(strSupportUrl); }

void CheckWindow::cmdUpdate_Click() {
  modLogin::OpenConnection(strNormalDb_);
  const std::string problemDb = view_.comboYSdataText();
  const std::string normalDb = view_.comboDatabaseText();
  checkedProblemDb_ = problemDb;
  checkedNormalDb_ = normalDb;
  db::Connection& cn = *modLogin::cn;
  cn.Execute(std::string(check::kDropStatement));
  cn.Execute(std::string(check::kCreateStatement));
  cn.Execute(check::versionStatement(problemDb));
  cn.Execute(check::comparisonStatement(problemDb, normalDb));
  cn.Close();
  ShowResult();
}

void CheckWindow::ShowResult() {
  modLogin::OpenConnection(strNormalDb_);
  ResultGrid& grid = view_.MSHFlexGrid1();
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.setCols(4);
  grid.setColWidth(0, 40000);
  grid.setColWidth(1, 40000);
  auto rs = std::make_unique<db::Recordset>();
  rs->Open(kResultQuery, *modLogin::cn, db::adOpenStatic, db::adLockPessimistic, -1);
  auto lines = rs->DataSource();
  hasColumnLines_ = false;
  for (std::size_t row = 0; row < lines->rowCount() && !hasColumnLines_; ++row)
    hasColumnLines_ = lines->value(row, 0).value_or("").starts_with(check::kColumnLinePrefix);
  grid.setDataSource(lines);
  grid.addItem(kResultHeader, 0);
  if (grid.rows() == 1) grid.addItem("", 1);
  grid.setFixedRows(1);
  if (rs->State() == db::adStateOpen) rs->Close();
  modLogin::cn->Close();
}

DataLookRun::Settings CheckWindow::dataLookSettings(long timeoutSeconds) const {
  DataLookRun::Settings settings;
  settings.connectionString = modLogin::BuildConnectString(checkedProblemDb_);
  settings.problemDb = checkedProblemDb_;
  settings.normalDb = checkedNormalDb_;
  settings.timeoutSeconds = timeoutSeconds;
  return settings;
}

}  // namespace core
