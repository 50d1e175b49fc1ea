// The window "超长数据明细" in Win32: the look at the longer columns' data of the last check, as
// it runs. What it computes, how it runs and what it keeps is the core's (core/data_look_run.h,
// core/data_look_session.h); this class holds the controls and shows what changed.
//
// It starts its run when it opens. The run reports on its own thread: the session gathers its
// reports and the window is woken with a posted message, so the controls are only
// ever touched on the window's thread. 取消 stops the running statement; the time-out applies from the next run
// (重新检查). The grid copies like the result grid; 另存为 CSV… writes the results only to a file
// the user picks.
#pragma once

#include <string>

#include "core/data_look_session.h"
#include "win32/form.h"
#include "win32/report_grid.h"

namespace win32 {

class frmDataLook : public Form {
 public:
  // `settings` name the pair of the last check and the connection to its problem account set;
  // their time-out is where the time-out field starts. `owner`: the check window.
  frmDataLook(core::DataLookRun::Settings settings, HWND owner);
  // Cancels a run still going, waits for it, and destroys the window.
  ~frmDataLook() override;

  // Shows the window and starts the run.
  void show();

 private:
  void command(int id, int code, HWND control) override;
  LRESULT notify(NMHDR* header) override;
  bool message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void close() override;

  // Starts a run with the time-out of the field; does nothing while one is running.
  void startRun();
  bool running() const { return session_.running(); }
  // On the window's thread: the run's reports since the last take.
  void takeReports();
  void showGrid();
  long timeoutSeconds();
  void saveClicked();
  bool saveCsv(const std::wstring& path);

  core::DataLookSession session_;

  HWND progressBar = nullptr;
  HWND cmdCancel = nullptr;
  HWND lblProgress = nullptr;
  HWND gridDataLook = nullptr;
  HWND lblTimeout = nullptr;
  HWND txtTimeout = nullptr;
  HWND cmdRerun = nullptr;
  HWND cmdSave = nullptr;
  ReportGrid grid_;
  bool gridTimer_ = false;  // a redraw of the grid is due
};

}  // namespace win32
