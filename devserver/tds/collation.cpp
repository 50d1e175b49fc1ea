// The iconv name of a collation's code page; see collation.h.

#include "tds/collation.h"

#include <map>
#include <mutex>
#include <string>

namespace tds {

const char* codePageOf(const CollationBytes& c) {
  int page = wire::codePageOf(c);
  if (page == wire::kUtf8CodePage) return "UTF-8";
  // The names live as long as the process: a few code pages at most.
  static std::mutex mutex;
  static std::map<int, std::string> names;
  std::lock_guard lock(mutex);
  auto [it, added] = names.try_emplace(page);
  if (added) it->second = "CP" + std::to_string(page);
  return it->second.c_str();
}

}  // namespace tds
