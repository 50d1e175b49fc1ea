// Overwriting a secret's text before its memory goes back to the allocator.
//
// Plain stores into memory that is about to be freed may be dropped by the optimiser; these go
// through a volatile pointer. They clear the string the caller holds, not copies made elsewhere
// (the driver's own, or buffers left behind when a string grew), so a secret's text is best
// built in place in storage reserved in full. Header-only and Qt-free.
#pragma once

#include <cstddef>
#include <string>

namespace db {

// Zeroes every code unit of `text`'s storage, its spare capacity included, and empties it.
template <class Char>
void Wipe(std::basic_string<Char>& text) {
  text.resize(text.capacity());
  volatile Char* unit = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) unit[i] = Char();
  text.clear();
}

// Wipes the string when the scope ends, however it ends.
template <class Char>
class WipeOnExit {
 public:
  explicit WipeOnExit(std::basic_string<Char>& text) : text_(text) {}
  ~WipeOnExit() { Wipe(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::basic_string<Char>& text_;
};

}  // namespace db
