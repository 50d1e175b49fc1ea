// A BatchSink that keeps everything a batch reports, and renders results as the case files
// write them: types like "varchar(10)", values joined by " | ", NULL for NULL.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "sql/dump.h"
#include "common/calendar.h"

namespace enginetest {

struct ResultSet {
  std::vector<engine::ColumnInfo> columns;
  std::vector<engine::Row> rows;
};

class RecordingSink : public engine::BatchSink {
 public:
  void columns(const std::vector<engine::ColumnInfo>& c) override { results.push_back({c, {}}); }
  void browseInfo(const engine::BrowseInfo& info) override { browse.push_back(info); }
  void row(const engine::Row& r) override { results.back().rows.push_back(r); }
  void done(const engine::Done& d) override { dones.push_back(d); }
  void message(const engine::Message& m) override { messages.push_back(m); }
  void databaseChanged(const std::string& newDb, const std::string& oldDb) override {
    changes.emplace_back(newDb, oldDb);
  }

  bool failed() const {
    for (const auto& d : dones) {
      if (d.error) return true;
    }
    return false;
  }

  void clear() { *this = RecordingSink(); }

  std::vector<ResultSet> results;
  std::vector<engine::BrowseInfo> browse;
  std::vector<engine::Done> dones;
  std::vector<engine::Message> messages;
  std::vector<std::pair<std::string, std::string>> changes;
};

inline std::string typeText(const tsql::DataType& t) { return tsql::dump(t); }

// A sql_variant's value is shown as its base type's.
inline std::string valueText(const engine::Value& v, const tsql::DataType& columnType) {
  using K = engine::Value::Kind;
  const tsql::DataType& type = v.variantBase ? *v.variantBase : columnType;
  char buf[96];
  switch (v.kind) {
    case K::Null: return "NULL";
    case K::Integer: return std::to_string(v.i);
    case K::Real: std::snprintf(buf, sizeof buf, "%.15g", v.d); return buf;
    case K::Decimal: {
      int scale =
          (type.id == tsql::TypeId::Money || type.id == tsql::TypeId::SmallMoney) ? 4 : type.scale;
      return wire::decimalText(v.unscaled, scale);
    }
    case K::Text: return v.s;
    case K::Binary: {
      std::string out = "0x";
      for (unsigned char c : v.s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
      }
      return out;
    }
    case K::DateTime: {
      // Days since 1900-01-01 and 100-ns ticks: datetime, smalldatetime and date to the
      // millisecond, time, datetime2 and datetimeoffset to the tick, with the offset.
      wire::calendar::Civil c = wire::calendar::civil(v.i);
      long long year = c.year, month = c.month, day = c.day;
      const long long seconds = v.ticks / wire::kTicksPerSecond, fraction = v.ticks % wire::kTicksPerSecond;
      const bool fine = type.id == tsql::TypeId::Time || type.id == tsql::TypeId::DateTime2 ||
                        type.id == tsql::TypeId::DateTimeOffset;
      int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day,
                            seconds / 3600, seconds / 60 % 60, seconds % 60);
      if (fine) n += std::snprintf(buf + n, sizeof buf - n, ".%07lld", fraction);
      else n += std::snprintf(buf + n, sizeof buf - n, ".%03lld", (fraction + 5000) / 10000);
      if (type.id == tsql::TypeId::DateTimeOffset) {
        int a = v.offset < 0 ? -v.offset : v.offset;
        std::snprintf(buf + n, sizeof buf - n, " %c%02d:%02d", v.offset < 0 ? '-' : '+', a / 60, a % 60);
      }
      return type.id == tsql::TypeId::Time ? std::string(buf + 11) : std::string(buf);
    }
  }
  return "?";
}

inline std::string rowText(const engine::Row& row, const std::vector<engine::ColumnInfo>& columns) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) out += " | ";
    out += valueText(row[i], columns[i].type);
  }
  return out;
}

}  // namespace enginetest
