// What the login window frmLogin does, without a window toolkit: OK stores the trimmed login
// values, opens the connection on master, lists the databases into the check window's lists,
// hides the login window and shows the check window, or says that there are none; Cancel ends
// the program.
//
// A shell (qt/login, win32/) implements LoginView over its controls and calls these handlers
// inside its error guard; whatever they throw ends the program by the failure convention.
#pragma once

#include <string>
#include <vector>

namespace core {

// The check window, as far as the login reaches it: its two lists and showing it.
class CheckLists {
 public:
  virtual ~CheckLists() = default;
  // Adds `names` (UTF-8) at the end of both lists, in order, the normal list comboDatabase
  // first; selects no entry and leaves what each list shows as it was.
  virtual void addEntries(const std::vector<std::string>& names) = 0;
  // Shows the window, not modal, without an owner.
  virtual void show() = 0;
};

// The login window's controls, as its handlers use them.
class LoginView {
 public:
  virtual ~LoginView() = default;
  virtual std::string txtServerNameText() = 0;  // UTF-8
  virtual std::string txtPasswordText() = 0;    // UTF-8
  // A modal box with the program's title, `text`, no icon and one OK button; returns when closed.
  virtual void showMessage(const std::string& text) = 0;
  virtual void hide() = 0;
  // The one check window, created hidden on the first call.
  virtual CheckLists& checkWindow() = 0;
};

inline constexpr char kListingStatement[] = "select name from sysdatabases order by name";
inline constexpr char kNoDatabasesMessage[] = "没有符合的账套数据库，请检查";

// The text txtServerName starts with: the layout's "127.0.0.1", or ACCTCHECK_DEMO_SERVER when
// set. The demo (scripts/run) sets it when its stand-in could not take the default port, so
// that the box starts as the user would otherwise have to fill it; nothing else sets it.
std::string initialServerName();

// OK. `listingStatement` is the statement whose "name" column is listed; tests point it at a
// query with no rows, the one listing a real server never gives.
void cmdOK_Click(LoginView& view, const std::string& listingStatement = kListingStatement);

// Cancel: ends the program at once, nothing closed or released first.
[[noreturn]] void cmdCancel_Click();

}  // namespace core
