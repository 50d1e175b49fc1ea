// Code page 936, the server's code page for varchar/char/text: byte lengths and the repertoire.
//
// The engine keeps all text as UTF-8; only lengths (varchar(n) holds n bytes, DATALENGTH), the
// set of representable characters and CONVERT between varchar and varbinary follow code page
// 936. Encoding bytes for the wire is the wire layer's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::cp936 {

// Bytes `utf8` takes in code page 936; a character outside it counts as its '?' replacement.
size_t length(std::string_view utf8);

// Bytes `utf8` takes in code page 936 when it holds every character of it, else npos.
size_t lengthIfRepresentable(std::string_view utf8);

// `utf8` with every character that code page 936 cannot hold replaced by '?', as a conversion
// from nvarchar to varchar does.
std::string toRepertoire(std::string_view utf8);

// The longest prefix of `utf8` that fits in `bytes` code page 936 bytes, never splitting a
// double-byte character.
std::string_view prefix(std::string_view utf8, size_t bytes);

// The bytes of `utf8` in code page 936, '?' for a character it lacks: what CONVERT(varbinary, a
// varchar) gives.
std::string toBytes(std::string_view utf8);
// Code page 936 bytes as UTF-8, '?' for bytes that are no character of it: CONVERT(varchar,
// a varbinary).
std::string fromBytes(std::string_view bytes);

}  // namespace engine::cp936
