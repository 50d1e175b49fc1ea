// The text of a --load script as the engine takes it (UTF-8), from the bytes of its file.
//
// The management tool saves scripts as UTF-16 with a byte-order mark ("Unicode") or as UTF-8
// with one; both are read, and a file without a mark is taken as UTF-8. Code page 936 files
// are not recognised.
#pragma once

#include <string>

namespace devserver {

std::string scriptText(const std::string& bytes);

}  // namespace devserver
