// The window "超长数据明细": the look at the longer columns' data of the last check, as it runs.
//
// It starts its run when it opens (the user asked for it from the result grid's menu) and shows
// the columns as they are done, under a progress bar and the progress line. 取消 stops the
// running statement; the time-out applies from the next run (重新检查). The grid copies like
// the result grid; 另存为 CSV… writes the results only to a file the user picks. The run's own
// thread does the work (data_look_run.h) and the window's state is the core's
// (data_look_session.h); this class only shows what changed.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "check/data_look.h"
#include "core/data_look_session.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace platform {
class FlexGrid;
}

class frmDataLook : public QWidget {
  Q_OBJECT

 public:
  // `settings` name the pair of the last check and the connection to its problem account set;
  // their time-out is where the spin box starts.
  explicit frmDataLook(core::DataLookRun::Settings settings, QWidget* parent = nullptr);
  ~frmDataLook() override;

  // Starts a run with the time-out of the spin box; does nothing while one is running.
  void startRun();
  bool running() const { return session_.running(); }
  // Writes the results as CSV to `path`; false (and a message box) when it cannot be written.
  bool saveCsv(const QString& path);

  const std::vector<check::ColumnResult>& results() const { return session_.results(); }

  QProgressBar* progressBar() const { return progress_; }
  QLabel* progressLabel() const { return progressText_; }
  QPushButton* cmdCancel() const { return cancel_; }
  QPushButton* cmdRerun() const { return rerun_; }
  QPushButton* cmdSave() const { return save_; }
  QSpinBox* timeoutBox() const { return timeout_; }
  platform::FlexGrid* grid() const { return grid_; }

 signals:
  void runEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showGrid();
  // On the window's thread: the run's reports since the last take.
  void takeReports();
  void ended(core::DataLookRun::End end, const std::string& text);
  void saveClicked();

  core::DataLookSession session_;

  QProgressBar* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* rerun_ = nullptr;
  QPushButton* save_ = nullptr;
  QSpinBox* timeout_ = nullptr;
  platform::FlexGrid* grid_ = nullptr;
  QTimer* gridTimer_ = nullptr;  // the grid is redrawn at most this often while results pour in
};
