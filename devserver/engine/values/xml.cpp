// Checking xml values and writing them in the server's form; see xml.h. One pass over the
// text and no tree: the output is written as the input is read, beside a stack of the open
// elements and the namespace prefixes each declared. DTDs are not read (style 2 skips them),
// so no entity but the five predefined ones and character references is known.

#include "engine/values/xml.h"

#include <cstdint>
#include <vector>

#include "common/utf.h"
#include "engine/values/sql_error.h"

namespace engine::xml {
namespace {

// SQL Server's limit on nested elements (6335).
constexpr size_t kMaxDepth = 128;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names: ASCII letters, '_' and ':' to start, digits, '-' and '.' after; every character
// beyond ASCII is taken as a letter.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
// The characters XML 1.0 allows.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view prefixOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

void escapeText(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

void escapeAttribute(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

class Reader {
 public:
  Reader(std::string_view in, bool fromUnicode, int style) : in_(in), fromUnicode_(fromUnicode), style_(style) {}

  std::string run() {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (in_.substr(pos_, 5) == "<?xml" && (pos_ + 5 >= in_.size() || isBlank(in_[pos_ + 5]) || in_[pos_ + 5] == '?'))
      declaration();
    content();
    return std::move(out_);
  }

 private:
  struct Open {
    std::string_view name;
    size_t prefixMark;  // prefixes_ before the element's own declarations
  };
  struct Attribute {
    std::string_view name;
    std::string value;
  };

  // Error `number` at the character starting at byte `at` (the last one when past the end):
  // "line L, character C", counted as SQL Server counts them, in UTF-16 units from 1.
  [[noreturn]] void error(int number, size_t at) const {
    if (at >= in_.size()) at = in_.empty() ? 0 : in_.size() - 1;
    int line = 1;
    size_t column = 0;
    for (size_t i = 0; i <= at && i < in_.size();) {
      char c = in_[i];
      if (c == '\n' || (c == '\r' && (i + 1 >= in_.size() || in_[i + 1] != '\n'))) {
        if (i == at) {
          ++column;
          break;
        }
        ++line;
        column = 0;
        ++i;
        continue;
      }
      size_t start = i;
      char32_t cp = wire::utf::next(in_, i);
      column += cp >= 0x10000 ? 2 : 1;
      if (start == at) break;
    }
    fail(number, {std::to_string(line), std::to_string(column)});
  }

  bool atEnd() const { return pos_ >= in_.size(); }
  bool startsWith(std::string_view s) const { return in_.substr(pos_, s.size()) == s; }
  void needMore() const {
    if (atEnd()) error(9400, in_.size());
  }
  bool skipBlanks() {
    size_t from = pos_;
    while (!atEnd() && isBlank(in_[pos_])) ++pos_;
    return pos_ != from;
  }
  void expect(char c, int number) {
    needMore();
    if (in_[pos_] != c) error(number, pos_);
    ++pos_;
  }

  std::string_view name() {
    needMore();
    if (!isNameStart(static_cast<unsigned char>(in_[pos_]))) error(9421, pos_);
    size_t from = pos_;
    while (!atEnd() && isNameChar(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    return in_.substr(from, pos_ - from);
  }

  // An element or attribute name: at most one colon, with a name on each side of it.
  std::string_view qualifiedName() {
    size_t from = pos_;
    std::string_view n = name();
    size_t colon = n.find(':');
    if (colon != std::string_view::npos) {
      if (n.find(':', colon + 1) != std::string_view::npos) error(9456, from + n.find(':', colon + 1));
      if (colon == 0 || colon + 1 == n.size() || !isNameStart(static_cast<unsigned char>(n[colon + 1])) || n[colon + 1] == ':')
        error(9455, from + colon);
    }
    return n;
  }

  // One character of text at pos_, checked, with CR LF and a lone CR read as LF.
  void character(std::string& to) {
    char c = in_[pos_];
    if (c == '\r') {
      to += '\n';
      pos_ += pos_ + 1 < in_.size() && in_[pos_ + 1] == '\n' ? 2 : 1;
      return;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') error(9420, pos_);
      to += c;
      ++pos_;
      return;
    }
    size_t from = pos_;
    char32_t cp = wire::utf::next(in_, pos_);
    if (!isXmlChar(cp) && !(cp >= 0xD800 && cp <= 0xDFFF)) error(9420, from);
    to.append(in_.substr(from, pos_ - from));
  }

  // `&...;` at pos_: a character reference or one of the predefined entities.
  void reference(std::string& to) {
    ++pos_;
    needMore();
    if (in_[pos_] == '#') {
      ++pos_;
      bool hex = !atEnd() && in_[pos_] == 'x';
      if (hex) ++pos_;
      needMore();
      uint32_t value = 0;
      size_t digits = 0;
      for (; !atEnd(); ++pos_, ++digits) {
        char c = in_[pos_];
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0) break;
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      if (digits == 0) error(hex ? 9416 : 9417, pos_);
      expect(';', 9411);
      if (!isXmlChar(value)) error(9420, pos_ - 1);
      wire::utf::append(to, value);
      return;
    }
    size_t at = pos_;
    std::string_view entity = name();
    expect(';', 9411);
    if (entity == "lt") to += '<';
    else if (entity == "gt") to += '>';
    else if (entity == "amp") to += '&';
    else if (entity == "apos") to += '\'';
    else if (entity == "quot") to += '"';
    else error(9448, at + entity.size());
  }

  void closePending() {
    if (pending_) {
      out_ += '>';
      pending_ = false;
    }
  }

  // The text read since the last markup: dropped when it is blanks alone (unless kept), else
  // written escaped.
  void flushText() {
    if (text_.empty()) return;
    if (significant_ || (style_ & kPreserveBlanks)) {
      closePending();
      escapeText(text_, out_);
    }
    text_.clear();
    significant_ = false;
  }

  void declaration() {
    pos_ += 5;
    bool first = true, versionSeen = false;
    std::string encoding;
    for (;;) {
      bool blank = skipBlanks();
      needMore();
      if (startsWith("?>")) break;
      if (!blank) error(9441, pos_);
      std::string_view attribute = name();
      skipBlanks();
      expect('=', 9441);
      skipBlanks();
      needMore();
      char quote = in_[pos_];
      if (quote != '"' && quote != '\'') error(9441, pos_);
      size_t from = ++pos_;
      while (!atEnd() && in_[pos_] != quote) ++pos_;
      needMore();
      std::string_view value = in_.substr(from, pos_ - from);
      ++pos_;
      if (first && attribute != "version") error(9441, from);
      if (attribute == "version") versionSeen = true;
      else if (attribute == "encoding") encoding = value;
      else if (attribute != "standalone") error(9441, from);
      first = false;
    }
    if (!versionSeen) error(9441, pos_);
    pos_ += 2;
    if (!encoding.empty()) {
      const bool utf16 = equalsNoCase(encoding, "utf-16") || equalsNoCase(encoding, "ucs-2");
      if (utf16 != fromUnicode_) error(9402, pos_ - 1);
    }
  }

  void comment() {
    pos_ += 4;
    std::string body;
    for (;;) {
      needMore();
      if (startsWith("--")) {
        if (pos_ + 2 >= in_.size()) error(9400, in_.size());
        if (in_[pos_ + 2] != '>') error(9424, pos_ + 2);
        pos_ += 3;
        break;
      }
      character(body);
    }
    closePending();
    out_ += "<!--";
    out_ += body;
    out_ += "-->";
  }

  void instruction() {
    pos_ += 2;
    size_t at = pos_;
    std::string_view target = name();
    if (equalsNoCase(target, "xml")) error(9438, at + 2);
    std::string data;
    if (!startsWith("?>")) {
      if (!skipBlanks()) {
        needMore();
        error(9451, pos_);
      }
      for (;;) {
        needMore();
        if (startsWith("?>")) break;
        character(data);
      }
    }
    pos_ += 2;
    closePending();
    out_ += "<?";
    out_ += target;
    if (!data.empty()) {
      out_ += ' ';
      out_ += data;
    }
    out_ += "?>";
  }

  void cdata() {
    pos_ += 9;
    for (;;) {
      needMore();
      if (startsWith("]]>")) break;
      character(text_);
    }
    pos_ += 3;
    significant_ = true;
  }

  void doctype() {
    if (!(style_ & kAllowDtd)) fail(6359);
    if (seenElement_ || seenDoctype_) error(9422, pos_);
    seenDoctype_ = true;
    int brackets = 0;
    char quote = 0;
    for (pos_ += 9;; ++pos_) {
      needMore();
      char c = in_[pos_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++pos_;
        return;
      }
    }
  }

  bool declared(std::string_view prefix) const {
    if (prefix.empty() || prefix == "xml") return true;
    for (std::string_view p : prefixes_)
      if (p == prefix) return true;
    return false;
  }

  void startTag() {
    ++pos_;
    std::string_view element = qualifiedName();
    if (open_.size() >= kMaxDepth) fail(6335);
    const size_t mark = prefixes_.size();
    std::vector<Attribute> attributes;
    bool empty = false;
    for (;;) {
      bool blank = skipBlanks();
      needMore();
      if (in_[pos_] == '/') {
        ++pos_;
        expect('>', 9412);
        empty = true;
        break;
      }
      if (in_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (!blank) error(9410, pos_);
      size_t at = pos_;
      Attribute a{qualifiedName(), {}};
      for (const Attribute& other : attributes)
        if (other.name == a.name) error(9437, at + a.name.size() - 1);
      skipBlanks();
      expect('=', 9414);
      skipBlanks();
      needMore();
      const char quote = in_[pos_];
      if (quote != '"' && quote != '\'') error(9413, pos_);
      ++pos_;
      for (;;) {
        needMore();
        char c = in_[pos_];
        if (c == quote) break;
        if (c == '<') error(9415, pos_);
        if (c == '&') {
          reference(a.value);
        } else if (c == '\t' || c == '\n' || c == '\r') {
          a.value += ' ';
          pos_ += c == '\r' && pos_ + 1 < in_.size() && in_[pos_ + 1] == '\n' ? 2 : 1;
        } else {
          character(a.value);
        }
      }
      ++pos_;
      if (a.name.substr(0, 6) == "xmlns:") {
        if (a.value.empty()) error(9460, pos_ - 1);
        prefixes_.push_back(a.name.substr(6));
      }
      attributes.push_back(std::move(a));
    }
    if (!declared(prefixOf(element))) error(9459, pos_ - 1);
    for (const Attribute& a : attributes) {
      std::string_view prefix = prefixOf(a.name);
      if (prefix != "xmlns" && !declared(prefix)) error(9459, pos_ - 1);
    }
    seenElement_ = true;
    closePending();
    out_ += '<';
    out_ += element;
    for (const Attribute& a : attributes) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      escapeAttribute(a.value, out_);
      out_ += '"';
    }
    if (empty) {
      out_ += "/>";
      prefixes_.resize(mark);
    } else {
      open_.push_back({element, mark});
      pending_ = true;
    }
  }

  void endTag() {
    pos_ += 2;
    std::string_view element = qualifiedName();
    skipBlanks();
    needMore();
    if (in_[pos_] != '>') error(9412, pos_);
    if (open_.empty() || open_.back().name != element) error(9436, pos_);
    ++pos_;
    if (pending_) {
      out_ += "/>";
      pending_ = false;
    } else {
      out_ += "</";
      out_ += element;
      out_ += '>';
    }
    prefixes_.resize(open_.back().prefixMark);
    open_.pop_back();
  }

  void content() {
    while (!atEnd()) {
      const char c = in_[pos_];
      if (c == '<') {
        if (startsWith("<![CDATA[")) {
          cdata();
          continue;
        }
        flushText();
        if (startsWith("<!--")) comment();
        else if (startsWith("<!DOCTYPE")) doctype();
        else if (startsWith("<!")) error(9422, pos_ + 1);
        else if (startsWith("<?")) instruction();
        else if (startsWith("</")) endTag();
        else startTag();
      } else if (c == '&') {
        reference(text_);
        significant_ = true;
      } else {
        if (c == ']' && startsWith("]]>")) error(9454, pos_ + 2);
        if (!isBlank(c)) significant_ = true;
        character(text_);
      }
    }
    flushText();
    if (!open_.empty()) error(9400, in_.size());
  }

  std::string_view in_;
  size_t pos_ = 0;
  const bool fromUnicode_;
  const int style_;
  std::string out_;
  std::string text_;          // text read since the last markup, references resolved
  bool significant_ = false;  // text_ holds more than blanks
  bool pending_ = false;      // a start tag written without its '>': `/>` if it ends at once
  bool seenElement_ = false;
  bool seenDoctype_ = false;
  std::vector<Open> open_;
  std::vector<std::string_view> prefixes_;  // declared by the open elements, innermost last
};

}  // namespace

std::string normalise(std::string_view text, bool fromUnicode, int style) {
  return Reader(text, fromUnicode, style).run();
}

std::string textOfBytes(std::string_view bytes, bool& unicode) {
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x100u; };
  auto utf16 = [&](size_t skip, bool bigEndian) {
    std::string swapped(bytes.substr(skip));
    if (bigEndian)
      for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    unicode = true;
    return wire::utf::fromUtf16le(reinterpret_cast<const uint8_t*>(swapped.data()), swapped.size());
  };
  if (at(0) == 0xFF && at(1) == 0xFE) return utf16(2, false);
  if (at(0) == 0xFE && at(1) == 0xFF) return utf16(2, true);
  if (at(0) == '<' && at(1) == 0) return utf16(0, false);
  if (at(0) == 0 && at(1) == '<') return utf16(0, true);
  unicode = false;
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return std::string(bytes.substr(3));
  return std::string(bytes);
}

}  // namespace engine::xml
