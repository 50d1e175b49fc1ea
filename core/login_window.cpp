// frmLogin's two handlers; see login_window.h.
#include "core/login_window.h"

#include <cstdint>
#include <cstdlib>

#include "core/layout.h"
#include "platform/error_policy.h"
#include "platform/integer16.h"
#include "platform/text.h"
#include "startup/mod_login.h"

namespace core {

std::string initialServerName() {
  const char* demo = std::getenv("ACCTCHECK_DEMO_SERVER");
  return demo && *demo ? demo : loginLayout::txtServerName.text;
}

void cmdOK_Click(LoginView& view, const std::string& listingStatement) {
  using modLogin::cn;
  using modLogin::rs;
  modLogin::strServer = platform::trimSpaces(view.txtServerNameText());
  modLogin::strUserID = "SA";
  modLogin::strPassword = platform::trimSpaces(view.txtPasswordText());
  modLogin::OpenConnection("master");
  rs = cn->Execute(listingStatement, -1);

  std::vector<std::string> dbNames;
  std::int16_t last = -1;
  while (!rs->Eof()) {
    const auto value = rs->Fields("name");
    if (!value) throw platform::RunTimeError(platform::kErrInvalidUseOfNull, "无效使用 Null");
    platform::incrementInteger(last);
    dbNames.push_back(platform::trimSpaces(*value));
    rs->MoveNext();
  }
  rs->Close();
  rs.reset();

  if (last == -1) {
    view.showMessage(kNoDatabasesMessage);
    cn->Close();
    return;
  }

  CheckLists& update = view.checkWindow();
  // The lists are filled as a loop over j = 0 .. last would fill them, entry j at index j of
  // each, but in one step per list: 32,767 names one at a time cost far more than the listing
  // itself. That loop counts in 16 bits too, and its final step, past the last index,
  // overflows when the last index is 32767 (32,768 names).
  std::int16_t pastLast = last;
  platform::incrementInteger(pastLast);
  update.addEntries(dbNames);
  view.hide();
  cn->Close();
  update.show();
}

void cmdCancel_Click() { platform::endProgram(0); }

}  // namespace core
