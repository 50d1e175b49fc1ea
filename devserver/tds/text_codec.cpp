#include "tds/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tds {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character; `len` gets the bytes used (1 for anything invalid).
char32_t decodeUtf8(std::string_view s, std::size_t& len) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  std::size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return kReplacement;
  }
  for (std::size_t i = 1; i < n; ++i) {
    // A cut or broken sequence is replaced as a whole, up to where it stops being valid.
    if (i >= s.size() || (b(i) & 0xC0) != 0x80) {
      len = i;
      return kReplacement;
    }
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  len = n;
  return cp;
}

void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view s) {
  std::size_t len;
  decodeUtf8(s, len);
  return len;
}

void appendUtf16le(std::string_view utf8, Bytes& out) {
  out.reserve(out.size() + utf8.size() * 2);
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      out.push_back(0);
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp = decodeUtf8(utf8.substr(i), len);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      putU16(out, static_cast<uint16_t>(0xD800 + (cp >> 10)));
      putU16(out, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      putU16(out, static_cast<uint16_t>(cp));
    }
  }
}

std::size_t utf16Units(std::string_view utf8) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) {
    std::size_t len;
    char32_t cp = decodeUtf8(utf8.substr(i), len);
    i += len;
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string_view utf8PrefixByUtf16Units(std::string_view utf8, std::size_t maxUnits) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) {
    std::size_t len;
    char32_t cp = decodeUtf8(utf8.substr(i), len);
    std::size_t u = cp >= 0x10000 ? 2 : 1;
    if (units + u > maxUnits) break;
    units += u;
    i += len;
  }
  return utf8.substr(0, i);
}

std::string utf16leToUtf8(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  std::size_t n = bytes.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t lo = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        appendUtf8(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), out);
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = kReplacement;
    appendUtf8(u, out);
  }
  return out;
}

CodePage::CodePage(const char* iconvName) : name_(iconvName) {
  iconv_t to = iconv_open(iconvName, "UTF-8");
  iconv_t from = iconv_open("UTF-8", iconvName);
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    throw std::runtime_error(std::string("iconv does not know code page ") + iconvName);
  }
  toCp_ = to;
  fromCp_ = from;
}

CodePage::~CodePage() {
  iconv_close(static_cast<iconv_t>(toCp_));
  iconv_close(static_cast<iconv_t>(fromCp_));
}

void CodePage::appendFromUtf8(std::string_view utf8, Bytes& out) {
  if (isAscii(utf8)) {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return;
  }
  iconv_t cd = static_cast<iconv_t>(toCp_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t start = out.size();
  // A double-byte code page never needs more bytes than UTF-8 for the same text, plus shifts.
  out.resize(start + utf8.size() + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = reinterpret_cast<char*>(out.data() + start);
  std::size_t outLeft = out.size() - start;
  while (inLeft > 0) {
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data()));
      out.resize(out.size() + inLeft + 16);
      dst = reinterpret_cast<char*>(out.data()) + used;
      outLeft = out.size() - used;
      continue;
    }
    // A character the code page lacks, or bytes that are not UTF-8: one '?' for it.
    std::size_t skip = utf8SequenceLength(std::string_view(in, inLeft));
    in += skip;
    inLeft -= skip;
    if (outLeft == 0) {
      std::size_t used = static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data()));
      out.resize(out.size() + 16);
      dst = reinterpret_cast<char*>(out.data()) + used;
      outLeft = out.size() - used;
    }
    *dst++ = '?';
    --outLeft;
  }
  out.resize(static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data())));
}

void CodePage::appendFromUtf8Bounded(std::string_view utf8, std::size_t maxBytes, Bytes& out) {
  std::size_t start = out.size();
  appendFromUtf8(utf8, out);
  if (out.size() - start <= maxBytes) return;
  // Too long: redo it one character at a time so the cut falls between characters.
  out.resize(start);
  Bytes one;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t len = utf8SequenceLength(utf8.substr(i));
    one.clear();
    appendFromUtf8(utf8.substr(i, len), one);
    if (out.size() - start + one.size() > maxBytes) break;
    out.insert(out.end(), one.begin(), one.end());
    i += len;
  }
}

std::string CodePage::toUtf8(ByteSpan bytes) {
  std::string out;
  bool ascii = true;
  for (uint8_t b : bytes)
    if (b >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(bytes.begin(), bytes.end());
  iconv_t cd = static_cast<iconv_t>(fromCp_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(bytes.size() * 3 + 16);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data()));
  std::size_t inLeft = bytes.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // An invalid or incomplete byte sequence: U+FFFD for one byte, then go on.
    ++in;
    --inLeft;
    std::size_t used = static_cast<std::size_t>(dst - out.data());
    out.resize(used);
    appendUtf8(kReplacement, out);
    std::size_t now = out.size();
    out.resize(now + inLeft * 3 + 16);
    dst = out.data() + now;
    outLeft = out.size() - now;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace tds
