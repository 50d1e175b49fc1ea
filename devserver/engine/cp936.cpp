// Code page 936 widths through iconv, one character at a time and cached; see cp936.h.

#include "engine/cp936.h"

#include <iconv.h>

#include <mutex>
#include <unordered_map>

#include "engine/text.h"

namespace engine::cp936 {
namespace {

// 0 = not representable, else the width in bytes.
int width(char32_t c) {
  if (c < 0x80) return 1;
  static std::mutex mutex;
  static std::unordered_map<char32_t, int> cache;
  static iconv_t cd = iconv_open("CP936", "UTF-8");
  std::lock_guard lock(mutex);
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  int w = 0;
  if (cd != reinterpret_cast<iconv_t>(-1) && c != 0xFFFD) {
    std::string in;
    text::append(in, c);
    char out[8];
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
      w = static_cast<int>(sizeof out - outLeft);
    }
  }
  cache.emplace(c, w);
  return w;
}

bool isAscii(std::string_view s) {
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

}  // namespace

size_t length(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    int w = width(text::next(utf8, pos));
    n += w == 0 ? 1 : w;
  }
  return n;
}

std::string toRepertoire(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    char32_t c = text::next(utf8, pos);
    if (width(c) == 0) {
      out.push_back('?');
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::string_view prefix(std::string_view utf8, size_t bytes) {
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    int w = width(text::next(utf8, pos));
    n += w == 0 ? 1 : w;
    if (n > bytes) return utf8.substr(0, start);
  }
  return utf8;
}

}  // namespace engine::cp936
