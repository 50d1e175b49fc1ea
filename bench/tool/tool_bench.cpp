// Measures the tool's own paths in-process, on the real windows, database layer and grid, against
// a running stand-in server. One mode per figure; each prints "name value" lines that bench/run
// reads. A benchmark, never a test.
//
//   tool_bench listing  PORT PASSWORD            OK pressed until the check window is mapped
//   tool_bench listing-at-once PORT PASSWORD     the same with no pause before OK (for timing
//                                                the whole process)
//   tool_bench listing-db PORT PASSWORD          the same listing through the database layer alone
//   tool_bench check    PORT PASSWORD PROB NORM  compare pressed until the grid is filled
//   tool_bench grid     PORT PASSWORD ROWS       a warm fetch of ROWS result lines, and binding alone
//   tool_bench start    T0_NS                    process start until the login window is shown
//   tool_bench peer-start T0_NS                  the same for a Qt dialog with one Chinese label
//   tool_bench statements PROB NORM              the check run's statements, one per line
//   tool_bench odbc-string PORT PASSWORD CATALOG the driver's name and the ODBC string the tool
//                                                connects with, one per line
//   tool_bench data-look PORT PASSWORD PROB NORM 超长数据明细 from its start until its run has
//                                                ended, and the longest gap between ticks of a
//                                                10 ms timer meanwhile (the window's frame time)
//   tool_bench look-statements PORT PASSWORD PROB NORM  the statements that run makes, one per
//                                                line: the column list, then each column's count
#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "check/check_statements.h"
#include "check/data_look.h"
#include "check/frm_data_look.h"
#include "check/frm_update.h"
#include "db/connection.h"
#include "db/data_source.h"
#include "db/driver_preload.h"
#include "db/odbc_connect_string.h"
#include "db/recordset.h"
#include "login/frm_login.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

namespace {

long long nowNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void login(int port, const char* password) {
  modLogin::strServer = "127.0.0.1," + std::to_string(port);
  modLogin::strUserID = "SA";
  modLogin::strPassword = password;
}

bool mapped(QWidget& w) { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }

int listing(int port, const char* password, bool pause) {
  modLogin::Main();
  frmLogin& w = frmLogin::instance();
  // The login window waits while the user types server and password; no one is done within
  // half a second, and what the program prepares meanwhile is done by then.
  QElapsedTimer typing;
  typing.start();
  while (pause && typing.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 10);
  w.findChild<QLineEdit*>("txtServerName")->setText(QString("127.0.0.1,%1").arg(port));
  w.findChild<QLineEdit*>("txtPassword")->setText(QString::fromUtf8(password));
  QElapsedTimer t;
  t.start();
  w.findChild<QPushButton*>("cmdOK")->click();
  while (frmUpdate::instance().isVisible() && !mapped(frmUpdate::instance()))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  double seconds = t.nsecsElapsed() / 1e9;
  if (!frmUpdate::instance().isVisible()) return 1;
  std::printf("listing_s %.6f\nlisted %d\n", seconds, frmUpdate::instance().comboDatabase()->count());
  return 0;
}

// The listing through the database layer alone, as the login reads it: the part of the listing
// figure that is not the windows.
int listingDb(int port, const char* password) {
  login(port, password);
  db::PreloadDriver();  // as the login window has while the user types
  QElapsedTimer t;
  t.start();
  modLogin::OpenConnection("master");
  auto rs = modLogin::cn->Execute("select name from sysdatabases order by name");
  int n = 0;
  while (!rs->Eof()) {
    n += rs->Fields("name").has_value();
    rs->MoveNext();
  }
  rs->Close();
  modLogin::cn->Close();
  std::printf("listing_db_s %.6f\nlisted %d\n", t.nsecsElapsed() / 1e9, n);
  return 0;
}

int checkRun(int port, const char* password, const char* problem, const char* normal) {
  login(port, password);
  frmUpdate& w = frmUpdate::instance();
  w.show();
  QApplication::processEvents();
  w.comboYSdata()->setEditText(QString::fromUtf8(problem));
  w.comboDatabase()->setEditText(QString::fromUtf8(normal));
  db::PreloadDriver();  // as the listing before it has
  QElapsedTimer t;
  t.start();
  w.findChild<QPushButton*>("cmdUpdate")->click();
  QApplication::processEvents();
  double seconds = t.nsecsElapsed() / 1e9;
  std::printf("check_s %.6f\ngrid_rows %d\n", seconds, w.MSHFlexGrid1()->rows());
  return 0;
}

int grid(int port, const char* password, int rows) {
  login(port, password);
  modLogin::OpenConnection("tempdb");
  auto& cn = *modLogin::cn;
  cn.Execute("if exists (select * from tempdb..sysobjects where name='temp') drop table tempdb..temp");
  cn.Execute("create table tempdb..temp(sm varchar (600))");
  const std::string line = "与正常的账套对比，问题账套在t_voucher表中字段名为：fnote的字段长度为1200而正常账套中此字段的长度为200";
  for (int done = 0; done < rows;) {
    std::string batch = "insert into tempdb..temp values ";
    for (int i = 0; i < 1000 && done < rows; ++i, ++done)
      batch += (i ? ",('" : "('") + line + std::to_string(done) + "')";
    cn.Execute(batch);
  }
  cn.Close();

  // The database layer alone: open the static record set, take its rows. The first fetch warms
  // the server and the driver; the second is the peer of the binding.
  size_t rowBytes = 0;
  QElapsedTimer t;
  for (int pass = 0; pass < 2; ++pass) {
    size_t heap0 = heapInUse();
    t.restart();
    modLogin::OpenConnection("tempdb");
    db::Recordset rs;
    rs.Open("select * from tempdb..temp", cn, 3, 2, -1);
    auto source = rs.DataSource();
    double fetchSeconds = t.nsecsElapsed() / 1e9;
    size_t fetchHeap = heapInUse() - heap0;
    rowBytes = 0;
    for (size_t r = 0; r < source->rowCount(); ++r) rowBytes += source->value(r, 0)->size();
    rs.Close();
    cn.Close();
    if (pass == 1)
      std::printf("fetch_s %.6f\nfetch_heap_bytes %zu\nrow_bytes %zu\n", fetchSeconds, fetchHeap, rowBytes);
  }

  // The same rows fetched once more, untimed, then the grid's steps alone until it is painted.
  platform::FlexGrid g;
  g.resize(800, 400);
  g.show();
  QApplication::processEvents();
  size_t heap0 = heapInUse();
  modLogin::OpenConnection("tempdb");
  {
    db::Recordset rs;
    rs.Open("select * from tempdb..temp", cn, 3, 2, -1);
    t.restart();
    g.setFixedRows(0);
    g.setFixedCols(0);
    g.setCols(4);
    g.setColWidth(0, 40000);
    g.setColWidth(1, 40000);
    g.setDataSource(rs.DataSource());
    g.addItem("有问题的记录 ", 0);
    if (g.rows() == 1) g.addItem("", 1);
    g.setFixedRows(1);
    QApplication::processEvents();
    double bindSeconds = t.nsecsElapsed() / 1e9;
    rs.Close();
    std::printf("bind_s %.6f\n", bindSeconds);
  }
  cn.Close();
  // What the grid holds with its rows: the fetched record and the grid's own share.
  std::printf("grid_heap_bytes %zu\ngrid_rows %d\n", heapInUse() - heap0, g.rows());
  return 0;
}

core::DataLookRun::Settings lookSettings(int port, const char* password, const char* problem,
                                         const char* normal) {
  login(port, password);
  core::DataLookRun::Settings settings;
  settings.connectionString = modLogin::BuildConnectString(problem);
  settings.problemDb = problem;
  settings.normalDb = normal;
  settings.timeoutSeconds = 600;
  return settings;
}

int dataLook(int port, const char* password, const char* problem, const char* normal) {
  frmDataLook window(lookSettings(port, password, problem, normal));
  window.show();
  while (!mapped(window)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  db::PreloadDriver();  // as the check before it has
  // A tick every 10 ms on the window's thread: the largest gap between two is the longest the
  // window went without handling its events.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  bool ended = false;
  QObject::connect(&window, &frmDataLook::runEnded, [&] { ended = true; });
  QElapsedTimer t;
  t.start();
  sinceTick.start();
  ticks.start();
  window.startRun();
  while (!ended) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double seconds = t.nsecsElapsed() / 1e9;
  ticks.stop();
  std::printf("look_s %.6f\ncolumns %zu\nmax_gap_ms %.3f\n", seconds, window.results().size(), longestGap / 1e6);
  return 0;
}

// What the look runs, for its peer: the column list, then the count of every column it finds.
int lookStatements(int port, const char* password, const char* problem, const char* normal) {
  const core::DataLookRun::Settings settings = lookSettings(port, password, problem, normal);
  db::Connection cn;
  cn.setConnectionString(settings.connectionString);
  cn.Open();
  const std::string list = check::longerColumnsQuery(problem, normal);
  std::printf("%s\n", list.c_str());
  db::Recordset rs;
  rs.Open(list, cn, db::adOpenStatic, db::adLockReadOnly);
  auto rows = rs.DataSource();
  rs.Close();
  cn.Close();
  for (std::size_t row = 0; row < rows->rowCount(); ++row) {
    std::vector<std::optional<std::string>> cells;
    for (std::size_t col = 0; col < rows->columnCount(); ++col) cells.push_back(rows->value(row, col));
    const check::ColumnPlan plan = check::planColumn(problem, check::readLongerColumn(cells));
    if (!plan.countStatement.empty()) std::printf("%s\n", plan.countStatement.c_str());
  }
  return 0;
}

// Prints the time from T0 (taken by the caller just before it started this process) until the
// window is first exposed, and the resident memory then.
int startUp(long long t0, bool peer) {
  QDialog* shown = nullptr;
  if (peer) {
    // The login window's one cost beyond any dialog is its Chinese texts: fontconfig and the
    // font. The peer pays it too.
    shown = new QDialog;
    shown->resize(532, 394);
    new QLabel(QStringLiteral("温馨提示：请在使用工具前做好账套的备份！"), shown);
    shown->show();
  } else {
    modLogin::Main();
    shown = &frmLogin::instance();
  }
  while (!mapped(*shown))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  std::printf("start_s %.6f\nrss_kb %ld\n", (nowNs() - t0) / 1e9, residentKb());
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "statements" && argc == 4) {
    std::printf("%s\n%s\n%s\n%s\n", std::string(check::kDropStatement).c_str(),
                std::string(check::kCreateStatement).c_str(), check::versionStatement(argv[2]).c_str(),
                check::comparisonStatement(argv[2], argv[3]).c_str());
    return 0;
  }
  if (mode == "odbc-string" && argc == 5) {
    login(std::atoi(argv[2]), argv[3]);
    const std::string driver = db::OdbcDriverName();
    const db::OdbcLogin odbc = db::ReadOleDbConnectString(modLogin::BuildConnectString(argv[4]), "", "", driver);
    std::printf("%s\n%s\n", driver.c_str(), db::BuildOdbcConnectString(odbc).c_str());
    return 0;
  }
  if (mode == "look-statements" && argc == 6)
    return lookStatements(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
  QApplication app(argc, argv);
  if (!modLogin::cn) modLogin::cn = std::make_unique<db::Connection>();
  if ((mode == "listing" || mode == "listing-at-once") && argc == 4)
    return listing(std::atoi(argv[2]), argv[3], mode == "listing");
  if (mode == "listing-db" && argc == 4) return listingDb(std::atoi(argv[2]), argv[3]);
  if (mode == "check" && argc == 6) return checkRun(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
  if (mode == "data-look" && argc == 6) return dataLook(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
  if (mode == "grid" && argc == 5) return grid(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  if ((mode == "start" || mode == "peer-start") && argc == 3)
    return startUp(std::atoll(argv[2]), mode == "peer-start");
  std::fprintf(stderr, "usage: see the opening comment of tool_bench.cpp\n");
  return 2;
}
