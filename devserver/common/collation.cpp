// The collations by name and their code pages; see collation.h.

#include "common/collation.h"

#include <cctype>
#include <string>

namespace wire {

namespace {

struct Locale {
  const char* name;  // the Windows collation's base name
  uint32_t lcid;
  int codePage;
};

// The Windows collations' bases: their locale and the code page of their varchar data.
constexpr Locale kLocales[] = {
    {"Albanian", 0x041C, 1250},        {"Arabic", 0x0401, 1256},
    {"Chinese_Hong_Kong_Stroke_90", 0x0C04, 950},
    {"Chinese_PRC", 0x0804, 936},      {"Chinese_PRC_Stroke", 0x20804, 936},
    {"Chinese_Simplified_Pinyin_100", 0x0804, 936},
    {"Chinese_Simplified_Stroke_Order_100", 0x20804, 936},
    {"Chinese_Taiwan_Bopomofo", 0x30404, 950},
    {"Chinese_Taiwan_Stroke", 0x0404, 950},
    {"Chinese_Traditional_Stroke_Count_100", 0x0404, 950},
    {"Croatian", 0x041A, 1250},        {"Cyrillic_General", 0x0419, 1251},
    {"Czech", 0x0405, 1250},           {"Danish_Norwegian", 0x0406, 1252},
    {"Estonian", 0x0425, 1257},        {"Finnish_Swedish", 0x040B, 1252},
    {"French", 0x040C, 1252},          {"German_PhoneBook", 0x10407, 1252},
    {"Greek", 0x0408, 1253},           {"Hebrew", 0x040D, 1255},
    {"Hungarian", 0x040E, 1250},       {"Icelandic", 0x040F, 1252},
    {"Japanese", 0x0411, 932},         {"Japanese_XJIS_100", 0x0411, 932},
    {"Korean_Wansung", 0x0412, 949},   {"Korean_100", 0x0412, 949},
    {"Latin1_General", 0x0409, 1252},  {"Latin1_General_100", 0x0409, 1252},
    {"Latvian", 0x0426, 1257},         {"Lithuanian", 0x0427, 1257},
    {"Modern_Spanish", 0x0C0A, 1252},  {"Polish", 0x0415, 1250},
    {"Romanian", 0x0418, 1250},        {"Slovak", 0x041B, 1250},
    {"Slovenian", 0x0424, 1250},       {"Thai", 0x041E, 874},
    {"Traditional_Spanish", 0x040A, 1252},
    {"Turkish", 0x041F, 1254},         {"Ukrainian", 0x0422, 1251},
    {"Vietnamese", 0x042A, 1258},
};

// The SQL collations most met, by name: their sort id names their code page.
struct SqlCollation {
  const char* name;
  uint8_t sortId;
};
constexpr SqlCollation kSqlCollations[] = {
    {"SQL_Latin1_General_CP1_CS_AS", 51},   {"SQL_Latin1_General_CP1_CI_AS", 52},
    {"SQL_Latin1_General_CP1_CI_AI", 54},   {"SQL_Latin1_General_CP437_CS_AS", 31},
    {"SQL_Latin1_General_CP437_CI_AS", 32}, {"SQL_Latin1_General_CP850_CS_AS", 41},
    {"SQL_Latin1_General_CP850_CI_AS", 42}, {"SQL_Latin1_General_CP1250_CS_AS", 81},
    {"SQL_Latin1_General_CP1250_CI_AS", 82}, {"SQL_Latin1_General_CP1251_CS_AS", 105},
    {"SQL_Latin1_General_CP1251_CI_AS", 106}, {"SQL_Latin1_General_CP1253_CS_AS", 113},
    {"SQL_Latin1_General_CP1253_CI_AS", 114}, {"SQL_Latin1_General_CP1254_CS_AS", 129},
    {"SQL_Latin1_General_CP1254_CI_AS", 130}, {"SQL_Latin1_General_CP1255_CS_AS", 137},
    {"SQL_Latin1_General_CP1255_CI_AS", 138}, {"SQL_Latin1_General_CP1256_CS_AS", 145},
    {"SQL_Latin1_General_CP1256_CI_AS", 146}, {"SQL_Latin1_General_CP1257_CS_AS", 153},
    {"SQL_Latin1_General_CP1257_CI_AS", 154},
};

bool sameCi(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The comparison flags (bits 20-25) of a Windows collation's suffix: _CI_AS_KS_WS, _BIN, _BIN2,
// and _UTF8 (bit 26); nullopt for a suffix that is none.
std::optional<uint32_t> suffixFlags(std::string_view suffix) {
  constexpr uint32_t kCase = 1u << 20, kAccent = 1u << 21, kKana = 1u << 22, kWidth = 1u << 23;
  constexpr uint32_t kBinary = 1u << 24, kBinary2 = 1u << 25;
  uint32_t flags = kKana | kWidth;  // insensitive unless _KS / _WS
  bool caseGiven = false, accentGiven = false, binary = false;
  while (!suffix.empty()) {
    if (suffix[0] != '_') return std::nullopt;
    size_t end = suffix.find('_', 1);
    std::string_view part = suffix.substr(1, end == std::string_view::npos ? end : end - 1);
    suffix = end == std::string_view::npos ? std::string_view() : suffix.substr(end);
    if (sameCi(part, "CI")) flags |= kCase, caseGiven = true;
    else if (sameCi(part, "CS")) caseGiven = true;
    else if (sameCi(part, "AI")) flags |= kAccent, accentGiven = true;
    else if (sameCi(part, "AS")) accentGiven = true;
    else if (sameCi(part, "KS")) flags &= ~kKana;
    else if (sameCi(part, "WS")) flags &= ~kWidth;
    else if (sameCi(part, "SC") || sameCi(part, "VSS")) continue;
    else if (sameCi(part, "UTF8")) flags |= kCollationUtf8;
    else if (sameCi(part, "BIN")) flags = kBinary, binary = true;
    else if (sameCi(part, "BIN2")) flags = kBinary2, binary = true;
    else return std::nullopt;
  }
  if (!binary && !(caseGiven && accentGiven)) return std::nullopt;
  return flags;
}

CollationBytes bytesOf(uint32_t info, uint8_t sortId) {
  return {static_cast<uint8_t>(info), static_cast<uint8_t>(info >> 8), static_cast<uint8_t>(info >> 16),
          static_cast<uint8_t>(info >> 24), sortId};
}

}  // namespace

std::optional<CollationBytes> collationNamed(std::string_view name) {
  for (const SqlCollation& c : kSqlCollations)
    if (sameCi(name, c.name)) return bytesOf(0x0409 | *suffixFlags(name.substr(name.size() - 6)), c.sortId);
  // The longest base that starts the name and is followed by its suffix.
  const Locale* best = nullptr;
  for (const Locale& l : kLocales) {
    std::string_view base = l.name;
    if (name.size() > base.size() && name[base.size()] == '_' && sameCi(name.substr(0, base.size()), base) &&
        (!best || base.size() > std::string_view(best->name).size()))
      best = &l;
  }
  if (!best) return std::nullopt;
  auto flags = suffixFlags(name.substr(std::string_view(best->name).size()));
  if (!flags) return std::nullopt;
  return bytesOf(best->lcid | *flags, 0);
}

int codePageOf(const CollationBytes& c) {
  uint32_t info = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24);
  uint8_t sortId = c[4];
  if (info & kCollationUtf8) return kUtf8CodePage;
  if (sortId != 0) {
    // SQL collations: the sort id names the code page (the common ones; the rest are 1252).
    if (sortId >= 30 && sortId <= 34) return 437;
    if ((sortId >= 40 && sortId <= 44) || sortId == 49 || (sortId >= 55 && sortId <= 61)) return 850;
    if (sortId >= 80 && sortId <= 96) return 1250;
    if (sortId >= 104 && sortId <= 108) return 1251;
    if (sortId >= 112 && sortId <= 124) return 1253;
    if (sortId >= 128 && sortId <= 130) return 1254;
    if (sortId >= 136 && sortId <= 138) return 1255;
    if (sortId >= 144 && sortId <= 146) return 1256;
    if (sortId >= 152 && sortId <= 160) return 1257;
    return 1252;
  }
  const uint32_t lcid = info & kCollationLcidMask;
  for (const Locale& l : kLocales)
    if (l.lcid == lcid) return l.codePage;
  // Another sort order of a locale the table has (bits 16-19), or a Chinese locale it lacks.
  for (const Locale& l : kLocales)
    if ((l.lcid & 0xFFFF) == (lcid & 0xFFFF)) return l.codePage;
  switch (lcid & 0xFFFF) {
    case 0x1004: return 936;
    case 0x1404: return 950;
    default: return 1252;
  }
}

std::string collationName(const CollationBytes& c) {
  const uint32_t info = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24);
  if (c[4] != 0) {
    for (const SqlCollation& s : kSqlCollations)
      if (s.sortId == c[4]) return s.name;
  }
  const uint32_t lcid = info & kCollationLcidMask;
  const Locale* locale = nullptr;
  for (const Locale& l : kLocales)
    if (l.lcid == lcid && !locale) locale = &l;
  std::string name = locale ? locale->name : "Latin1_General";
  constexpr uint32_t kCase = 1u << 20, kAccent = 1u << 21, kKana = 1u << 22, kWidth = 1u << 23;
  if (info & (1u << 25)) return name + "_BIN2";
  if (info & (1u << 24)) return name + "_BIN";
  name += info & kCase ? "_CI" : "_CS";
  name += info & kAccent ? "_AI" : "_AS";
  if (!(info & kKana)) name += "_KS";
  if (!(info & kWidth)) name += "_WS";
  if (info & kCollationUtf8) name += "_UTF8";
  return name;
}

}  // namespace wire
