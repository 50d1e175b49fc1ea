// What of a client's text goes into a log line: on one line, shortened, with control
// characters escaped and the string literals of login and password statements hidden.
// Only for --verbose lines; it never changes what runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devserver {

// `text` as one log line of at most about `maxLength` bytes: runs of blanks, tabs and line
// breaks become one space; other control characters (C0, DEL, and C1 in UTF-8) become \xHH.
// When the text names a statement that sets a password (sp_password, sp_addlogin,
// sp_setapprole, ALTER LOGIN, CREATE LOGIN, OPEN SYMMETRIC KEY), every string literal in it
// becomes '******' first, as SQL Server's trace hides them.
std::string logText(std::string_view text, std::size_t maxLength);

}  // namespace devserver
