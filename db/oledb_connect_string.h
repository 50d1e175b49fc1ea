// Reading an OLE DB connection string ("Provider=SQLOLEDB.1;User ID=SA;PWD=...").
//
// Items are separated by ';'. A keyword is compared without regard to case and blanks around it
// are ignored ("==" in a keyword stands for '='). A value is either enclosed in double (or single)
// quotes, the quote doubled inside, or plain: everything up to the next ';' with its leading and
// trailing blanks removed. This is the reverse of the quoting that composes the string. Which
// keywords mean what is left to the caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db {

struct ConnectProperty {
  std::string keyword;  // as written, blanks around it removed
  std::string value;    // quotes removed, doubled quotes undoubled
};

// The items in order. Throws platform::RunTimeError (kErrBadInitString) on a malformed string:
// an item without '=', an empty keyword, an unterminated quote, or text after a closing quote.
std::vector<ConnectProperty> ParseConnectString(const std::string& text);

// The value of the last item whose keyword is one of `keywords` (case-insensitive), if any.
std::optional<std::string> FindProperty(const std::vector<ConnectProperty>& properties,
                                        std::initializer_list<const char*> keywords);

}  // namespace db
