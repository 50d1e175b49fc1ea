// Text conversions the wire needs: UTF-8 (the engine's text) to and from UTF-16LE (every name,
// message and nvarchar value on the wire) and to and from a collation's code page (varchar).
//
// Nothing here throws on bad input: malformed UTF-8 or UTF-16 becomes U+FFFD, a character a
// code page lacks becomes '?', as SQL Server does when it converts to a code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"

namespace tds {

void appendUtf16le(std::string_view utf8, Bytes& out);
// UTF-16 code units that `utf8` becomes.
std::size_t utf16Units(std::string_view utf8);
// The longest prefix of `utf8`, cut at a character boundary, of at most `maxUnits` UTF-16 units.
std::string_view utf8PrefixByUtf16Units(std::string_view utf8, std::size_t maxUnits);
// `bytes` must have even length; a trailing odd byte is ignored.
std::string utf16leToUtf8(ByteSpan bytes);

// Length of the UTF-8 sequence starting at `s[0]` (1 for an invalid lead or truncated sequence).
std::size_t utf8SequenceLength(std::string_view s);

// One iconv conversion pair between UTF-8 and a code page. Not thread-safe: each connection
// keeps its own.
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

 private:
  std::string name_;
  void* toCp_;    // iconv_t UTF-8 -> code page
  void* fromCp_;  // iconv_t code page -> UTF-8
};

}  // namespace tds
