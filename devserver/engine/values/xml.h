// The xml type's values: a string or binary value is checked to be a well-formed document or
// fragment on its way into xml (SQL Server's 9400-family errors, with the line and character
// where the parser stopped) and kept in the form the server gives it back in: no XML
// declaration, `<a></a>` as `<a/>`, attributes in double quotes with one blank before each,
// CDATA sections as escaped text, line ends as LF, and (unless CONVERT style 1 keeps it)
// no text made of blanks alone. Typed xml is held as untyped: schemas are not checked.
#pragma once

#include <string>
#include <string_view>

namespace engine::xml {

// CONVERT's styles for xml: 0 drops insignificant blanks, 1 keeps them, 2 also accepts an
// internal DTD subset (which is then dropped), 3 is 1 and 2 together.
inline constexpr int kPreserveBlanks = 1;
inline constexpr int kAllowDtd = 2;

// `text` (UTF-8) as the server keeps it; `fromUnicode` when it came from an N type, whose
// declaration may only name UTF-16. Throws SqlError for a malformed value.
std::string normalise(std::string_view text, bool fromUnicode, int style);

// The text of binary xml input: UTF-16 (little- or big-endian, by its byte-order mark or its
// first `<`) or else UTF-8, a UTF-8 byte-order mark dropped.
std::string textOfBytes(std::string_view bytes, bool& unicode);

}  // namespace engine::xml
