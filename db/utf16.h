// UTF-8 <-> UTF-16 for the ODBC wide-character calls.
//
// The layer speaks UTF-8; connection strings, statements and diagnostics cross into the driver
// as UTF-16 because the driver's narrow connect call reads its string as Latin-1. Malformed
// UTF-8 becomes U+FFFD; nothing here knows about code pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace db {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The number of UTF-16 code units `utf8` becomes.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace db
