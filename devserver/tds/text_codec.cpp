// Code page conversions; see text_codec.h. Single- and double-byte code pages convert through
// the tables of common/code_page_tables.h, since result rows convert value by value; UTF-8 as a
// code page goes through iconv itself.

#include "tds/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "common/utf.h"

namespace tds {

using wire::codepage::kInvalid;
using wire::codepage::kInvalidPair;
using wire::codepage::kLead;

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

const CodePage::Tables* CodePage::tables() {
  // Asked for on the first text that is not ASCII: a connection that sends none builds nothing.
  if (!tablesLookedUp_) {
    tables_ = wire::codepage::tablesOf(name_);
    tablesLookedUp_ = true;
  }
  return tables_;
}

CodePage::~CodePage() {
  iconv_close(static_cast<iconv_t>(toCp_));
  iconv_close(static_cast<iconv_t>(fromCp_));
}

void CodePage::appendFromUtf8(std::string_view utf8, Bytes& out) {
  if (wire::utf::isAscii(utf8)) {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return;
  }
  const Tables* tables = this->tables();
  if (!tables) return appendThroughIconv(utf8, out);
  for (size_t pos = 0; pos < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++pos;
      continue;
    }
    // A character the code page lacks, or bytes that are not UTF-8: one '?' for it.
    char32_t c = wire::utf::next(utf8, pos);
    uint16_t bytes = c < 0x10000 && c != wire::utf::kReplacement ? tables->encode[c] : 0;
    if (bytes == 0) {
      out.push_back('?');
    } else if (bytes < 0x100) {
      out.push_back(static_cast<uint8_t>(bytes));
    } else {
      out.push_back(static_cast<uint8_t>(bytes >> 8));
      out.push_back(static_cast<uint8_t>(bytes));
    }
  }
}

void CodePage::appendThroughIconv(std::string_view utf8, Bytes& out) {
  iconv_t cd = static_cast<iconv_t>(toCp_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t start = out.size();
  // UTF-8 never grows converted to itself; a few bytes spare for '?' after a cut sequence.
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
    // A lone surrogate or bytes that are not UTF-8: one '?' for it.
    std::size_t skip = wire::utf::sequenceLength(std::string_view(in, inLeft));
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
    std::size_t len = wire::utf::sequenceLength(utf8.substr(i));
    one.clear();
    appendFromUtf8(utf8.substr(i, len), one);
    if (out.size() - start + one.size() > maxBytes) break;
    out.insert(out.end(), one.begin(), one.end());
    i += len;
  }
}

std::string CodePage::toUtf8(ByteSpan bytes) {
  bool ascii = true;
  for (uint8_t b : bytes)
    if (b >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(bytes.begin(), bytes.end());
  const Tables* tables = this->tables();
  if (!tables) return toUtf8ThroughIconv(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  // An invalid or cut sequence: U+FFFD for its first byte, then on from the next.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char32_t c = tables->single[bytes[i]];
    if (c == kLead) {
      char16_t paired = i + 1 < bytes.size() ? tables->pair[bytes[i] << 8 | bytes[i + 1]] : kInvalidPair;
      c = paired == kInvalidPair ? wire::utf::kReplacement : paired;
      if (paired != kInvalidPair) ++i;
    }
    wire::utf::append(out, c == kInvalid ? wire::utf::kReplacement : c);
  }
  return out;
}

std::string CodePage::toUtf8ThroughIconv(ByteSpan bytes) {
  std::string out;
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
    wire::utf::append(out, wire::utf::kReplacement);
    std::size_t now = out.size();
    out.resize(now + inLeft * 3 + 16);
    dst = out.data() + now;
    outLeft = out.size() - now;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace tds
