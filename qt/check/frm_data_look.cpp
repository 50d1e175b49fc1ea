// The window "超长数据明细"; see frm_data_look.h.
//
// The run reports on its own thread; the session gathers its reports and the window takes
// them on its own thread, woken by a queued call that is dropped if the window is
// gone by then. The grid is one data source rebuilt from the results, at most
// every 50 ms, so a run over thousands of columns does not redraw it for each.
#include "check/frm_data_look.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/flex_grid.h"
#include "resources/images.h"

frmDataLook::frmDataLook(core::DataLookRun::Settings settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(std::move(settings),
               [this] { QMetaObject::invokeMethod(this, [this] { takeReports(); }, Qt::QueuedConnection); }) {
  setObjectName(QStringLiteral("frmDataLook"));
  setWindowTitle(QStringLiteral("超长数据明细"));
  setWindowIcon(resources::programIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 520);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progressBar"));
  progressText_ = new QLabel(this);
  progressText_->setObjectName(QStringLiteral("lblProgress"));
  progressText_->setTextFormat(Qt::PlainText);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("cmdCancel"));
  timeout_ = new QSpinBox(this);
  timeout_->setObjectName(QStringLiteral("txtTimeout"));
  timeout_->setRange(1, 3600);
  timeout_->setValue(static_cast<int>(session_.settings().timeoutSeconds));
  timeout_->setSuffix(QStringLiteral(" 秒"));
  rerun_ = new QPushButton(QStringLiteral("重新检查"), this);
  rerun_->setObjectName(QStringLiteral("cmdRerun"));
  save_ = new QPushButton(QStringLiteral("另存为 CSV…"), this);
  save_->setObjectName(QStringLiteral("cmdSave"));
  grid_ = new platform::FlexGrid(this);
  grid_->setObjectName(QStringLiteral("gridDataLook"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(progress_, 1);
  bar->addWidget(cancel_);
  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel(QStringLiteral("每条语句的超时："), this));
  options->addWidget(timeout_);
  options->addWidget(rerun_);
  options->addStretch(1);
  options->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(progressText_);
  layout->addWidget(grid_, 1);
  layout->addLayout(options);

  gridTimer_ = new QTimer(this);
  gridTimer_->setSingleShot(true);
  gridTimer_->setInterval(50);
  connect(gridTimer_, &QTimer::timeout, this, &frmDataLook::showGrid);
  connect(cancel_, &QPushButton::clicked, this, [this] { session_.cancel(); });
  connect(rerun_, &QPushButton::clicked, this, &frmDataLook::startRun);
  connect(save_, &QPushButton::clicked, this, &frmDataLook::saveClicked);
  showGrid();
}

frmDataLook::~frmDataLook() {
  // The run's reports name this window: it must end before the window does.
  session_.stop();
}

void frmDataLook::startRun() {
  if (running()) return;
  session_.start(timeout_->value());
  showGrid();
  progress_->setRange(0, 0);
  progressText_->setText(QString::fromUtf8(core::kListingText));
  cancel_->setEnabled(true);
  rerun_->setEnabled(false);
  save_->setEnabled(false);
}

void frmDataLook::takeReports() {
  const core::DataLookSession::Changes changes = session_.take();
  if (changes.listed) {
    progress_->setRange(0, static_cast<int>(*changes.listed));
    progress_->setValue(0);
  }
  if (changes.added != 0) {
    progress_->setValue(static_cast<int>(session_.results().size()));
    if (!gridTimer_->isActive()) gridTimer_->start();
  }
  if (changes.progress) progressText_->setText(QString::fromStdString(*changes.progress));
  if (changes.ended) ended(*changes.ended, changes.endText);
}

void frmDataLook::ended(core::DataLookRun::End end, const std::string& text) {
  gridTimer_->stop();
  showGrid();
  if (progress_->maximum() == 0) progress_->setRange(0, 1);
  if (end == core::DataLookRun::End::Finished) progress_->setValue(progress_->maximum());
  progressText_->setText(QString::fromStdString(text));
  cancel_->setEnabled(false);
  rerun_->setEnabled(true);
  save_->setEnabled(true);
  emit runEnded();
}

void frmDataLook::showGrid() {
  const int scroll = grid_->verticalScrollBar() ? grid_->verticalScrollBar()->value() : 0;
  grid_->setFixedRows(0);
  grid_->setFixedCols(0);
  grid_->setDataSource(session_.table().view());
  if (grid_->rows() == 1) grid_->addItem(QString(), 1);
  grid_->setFixedRows(1);
  for (int col = 0; col < 7; ++col) grid_->setColWidth(col, core::kResultWidths[col]);
  grid_->verticalScrollBar()->setValue(scroll);
}

bool frmDataLook::saveCsv(const QString& path) {
  const std::string csv = session_.csv();
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(csv.data(), static_cast<qint64>(csv.size())) ==
                                             static_cast<qint64>(csv.size()) && file.commit())
    return true;
  QMessageBox::warning(this, windowTitle(), QStringLiteral("无法保存文件：") + file.errorString());
  return false;
}

void frmDataLook::saveClicked() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为 CSV"),
                                                    QStringLiteral("超长数据明细.csv"),
                                                    QStringLiteral("CSV 文件 (*.csv)"));
  if (!path.isEmpty()) saveCsv(path);
}

void frmDataLook::closeEvent(QCloseEvent* event) {
  session_.cancel();
  event->accept();
}
