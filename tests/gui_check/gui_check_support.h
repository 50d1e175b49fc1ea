// What the check window's tests share: logging in through the login window, picking and typing
// in the lists as a user does, reading the grid, and a snapshot of every account set on the
// server to prove that runs change nothing but the result table.
#pragma once

#include <QStringList>
#include <string>

class QComboBox;

namespace platform {
class FlexGrid;
}

namespace guicheck {

inline constexpr char kPassword[] = "Check-Run-7";

// Fresh windows and a fresh login to `dataSource` through frmLogin's fields and OK button.
void logIn(const std::string& dataSource);

// The first cell of every grid row, fixed row included.
QStringList gridColumn0(const platform::FlexGrid& grid);

// Opens the list and clicks the entry `text`.
void pickWithMouse(QComboBox* list, const QString& text);
// Moves the selection to the entry `text` with the arrow keys, the list closed.
void pickWithArrowKeys(QComboBox* list, const QString& text);
// Replaces the list's text by typing; `finish` is the key that ends the typing (Tab, Return),
// or 0 for none.
void typeInto(QComboBox* list, const QString& text, int finish);

// testsupport::databaseSnapshot of the server at `dataSource`, logged in with kPassword.
QStringList databaseSnapshot(const std::string& dataSource);

}  // namespace guicheck
