// The one table of server messages the stand-in sends: number, class (severity) and text.
//
// Texts are SQL Server's templates with the arguments filled in by `message()`. Classes 0-10 go
// to the client as INFO, 11 and above as ERROR.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/message.h"

namespace engine {

using wire::Message;

// Builds the message for `number` from the table, substituting "%s" placeholders in order.
// Numbers the table lacks give severity 16 and the arguments joined as the text.
Message message(int number, std::initializer_list<std::string_view> args = {}, int line = 1);

// The table (number, severity, template with %s placeholders):
//   102  15 Incorrect syntax near '%s'.
//   156  15 Incorrect syntax near the keyword '%s'.
//   207  16 Invalid column name '%s'.
//   208  16 Invalid object name '%s'.
//   245  16 Conversion failed when converting the %s value '%s' to data type %s.
//   911  16 Database '%s' does not exist. Make sure that the name is entered correctly.
//  1801  16 Database '%s' already exists. Choose a different database name.
//  2714  16 There is already an object named '%s' in the database.
//  3701  11 Cannot drop the %s '%s', because it does not exist or you do not have permission.
//  3621  10 The statement has been terminated.
//  4060  11 Cannot open database "%s" requested by the login. The login failed.
//  5701   0 Changed database context to '%s'.       (state 2)
//  5703   0 Changed language setting to %s.          (state 1)
//  8115  16 Arithmetic overflow error converting %s to data type %s.
//  8152  16 String or binary data would be truncated.
//  8134  16 Divide by zero error encountered.
// 18456  14 Login failed for user '%s'.
// Further entries are added as the engine needs them.

}  // namespace engine
