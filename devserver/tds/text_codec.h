// Text conversions between the stand-in's UTF-8 and a collation's code page (varchar on the
// wire). UTF-16 (names, messages, nvarchar) is common/utf.h's.
//
// Nothing here throws on bad input: bytes that are no character of the code page become U+FFFD,
// a character a code page lacks becomes '?', as SQL Server does when it converts to a code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "common/code_page_tables.h"
#include "common/utf.h"

namespace tds {

// Conversions between UTF-8 and a code page: by tables shared by every connection for single-
// and double-byte code pages, by an iconv pair for UTF-8. Not thread-safe: each connection keeps
// its own.
class CodePage {
 public:
  // `iconvName` e.g. "CP936". Throws std::runtime_error when iconv does not know it.
  explicit CodePage(const char* iconvName);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  const std::string& name() const { return name_; }
  void appendFromUtf8(std::string_view utf8, Bytes& out);
  // Like appendFromUtf8, but stops before the character that would make the appended bytes
  // exceed `maxBytes`.
  void appendFromUtf8Bounded(std::string_view utf8, std::size_t maxBytes, Bytes& out);
  std::string toUtf8(ByteSpan bytes);

  using Tables = wire::codepage::Tables;

 private:
  const Tables* tables();
  void appendThroughIconv(std::string_view utf8, Bytes& out);
  std::string toUtf8ThroughIconv(ByteSpan bytes);

  std::string name_;
  void* toCp_;    // iconv_t UTF-8 -> code page
  void* fromCp_;  // iconv_t code page -> UTF-8
  const Tables* tables_ = nullptr;
  bool tablesLookedUp_ = false;
};

}  // namespace tds
