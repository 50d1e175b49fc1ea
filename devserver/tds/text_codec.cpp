// Code page conversions; see text_codec.h. Single- and double-byte code pages convert through
// tables asked of iconv once per process and code page, since result rows convert value by value;
// UTF-8 as a code page goes through iconv itself.

#include "tds/text_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/utf.h"

namespace tds {

// The code page's forms of every BMP character and the characters of every byte and byte pair.
// Built once, read by every connection without a lock.
struct CodePage::Tables {
  // A character's bytes: 0 where the code page lacks it, below 0x100 one byte, else lead byte
  // above trail byte. (U+0000 is ASCII and never looked up.)
  std::array<uint16_t, 0x10000> encode{};
  // A byte's character: kLead for a lead byte, kInvalid where the byte is no character.
  std::array<char32_t, 0x100> single{};
  // A lead and trail byte's character, kInvalid where the pair is none; [lead << 8 | trail].
  std::array<char16_t, 0x10000> pair{};
};

namespace {

constexpr char32_t kLead = 0x110000;
constexpr char32_t kInvalid = 0x110001;
constexpr char16_t kInvalidPair = 0;

// The bytes or character iconv makes of one input, or nothing.
std::string convertOne(iconv_t cd, std::string in, bool* incomplete = nullptr) {
  char out[8];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (incomplete) *incomplete = r == static_cast<size_t>(-1) && errno == EINVAL;
  if (r == static_cast<size_t>(-1) || inLeft != 0) return {};
  return std::string(out, sizeof out - outLeft);
}

char32_t onlyCharacter(const std::string& utf8) {
  if (utf8.empty()) return kInvalid;
  size_t pos = 0;
  char32_t c = wire::utf::next(utf8, pos);
  return pos == utf8.size() ? c : kInvalid;
}

std::unique_ptr<CodePage::Tables> buildTables(const char* iconvName) {
  iconv_t to = iconv_open(iconvName, "UTF-8");
  iconv_t from = iconv_open("UTF-8", iconvName);
  auto tables = std::make_unique<CodePage::Tables>();
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string in;
    wire::utf::append(in, c);
    std::string bytes = convertOne(to, in);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() == 1) tables->encode[c] = byte(0);
    if (bytes.size() == 2) tables->encode[c] = static_cast<uint16_t>(byte(0) << 8 | byte(1));
  }
  for (unsigned b = 0; b < 0x100; ++b) {
    bool incomplete = false;
    std::string utf8 = convertOne(from, std::string(1, static_cast<char>(b)), &incomplete);
    tables->single[b] = incomplete ? kLead : onlyCharacter(utf8);
    if (!incomplete) continue;
    for (unsigned t = 0; t < 0x100; ++t) {
      char32_t c = onlyCharacter(convertOne(from, {static_cast<char>(b), static_cast<char>(t)}));
      tables->pair[b << 8 | t] = c < 0x10000 ? static_cast<char16_t>(c) : kInvalidPair;
    }
  }
  iconv_close(to);
  iconv_close(from);
  return tables;
}

// The tables of `iconvName`, built on first use; nullptr for UTF-8, which needs none.
const CodePage::Tables* tablesOf(const std::string& iconvName) {
  if (iconvName == "UTF-8") return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CodePage::Tables>> built;
  std::lock_guard lock(mutex);
  auto& tables = built[iconvName];
  if (!tables) tables = buildTables(iconvName.c_str());
  return tables.get();
}

}  // namespace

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
    tables_ = tablesOf(name_);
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
