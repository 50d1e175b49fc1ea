// The table of versions the stand-in can pose as, and the look-up by year; see server_version.h.

#include "server/server_version.h"

namespace devserver {

namespace {

// Each version at a late service pack (RTM where later ones are cumulative updates only), as
// real installations of an accounting product tend to be.
const ServerVersion kVersions[] = {
    {2000, tds::TdsVersion::V7_1, {8, 0, 0x07, 0xF7}, "Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)", false},
    {2005, tds::TdsVersion::V7_2, {9, 0, 0x13, 0x88}, "Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86)", true},
    {2008, tds::TdsVersion::V7_3A, {10, 0, 0x17, 0x70}, "Microsoft SQL Server 2008 (SP4) - 10.0.6000.29 (X64)", true},
    {2012, tds::TdsVersion::V7_4, {11, 0, 0x1B, 0x59}, "Microsoft SQL Server 2012 (SP4) - 11.0.7001.0 (X64)", true},
    {2014, tds::TdsVersion::V7_4, {12, 0, 0x17, 0x88}, "Microsoft SQL Server 2014 (SP3) - 12.0.6024.0 (X64)", true},
    {2016, tds::TdsVersion::V7_4, {13, 0, 0x13, 0xA2}, "Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)", true},
    {2017, tds::TdsVersion::V7_4, {14, 0, 0x03, 0xE8}, "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 (X64)", true},
    {2019, tds::TdsVersion::V7_4, {15, 0, 0x07, 0xD0}, "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)", true},
    {2022, tds::TdsVersion::V7_4, {16, 0, 0x03, 0xE8}, "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64)", true},
};

}  // namespace

std::string ServerVersion::build() const {
  std::string line = versionLine;
  auto dash = line.find(" - ");
  if (dash == std::string::npos) return "";
  auto end = line.find(' ', dash + 3);
  return line.substr(dash + 3, end == std::string::npos ? std::string::npos : end - dash - 3);
}

std::optional<ServerVersion> findServerVersion(const std::string& year) {
  for (const auto& v : kVersions)
    if (std::to_string(v.year) == year) return v;
  return std::nullopt;
}

const ServerVersion& defaultServerVersion() {
  static const ServerVersion v = *findServerVersion("2019");
  return v;
}

std::string serverVersionYears() {
  std::string years;
  for (const auto& v : kVersions) years += (years.empty() ? "" : "|") + std::to_string(v.year);
  return years;
}

}  // namespace devserver
