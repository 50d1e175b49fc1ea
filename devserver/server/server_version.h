// The SQL Server versions the stand-in can pose as (--server-version), from 2000 to 2022: the
// newest TDS version each answers in LOGINACK, its program version, the first line of its
// @@VERSION, and whether it knows the (max) types.
//
// Only what a client can see at login or in @@VERSION changes; the T-SQL the engine accepts is
// otherwise the same for every version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tds/prelogin.h"
#include "tds/protocol.h"

namespace devserver {

struct ServerVersion {
  int year;
  tds::TdsVersion highestTds;
  std::array<uint8_t, 4> program;  // LOGINACK: major, minor, build (BE)
  const char* versionLine;         // @@VERSION up to its first line break
  bool maxTypes;                   // varchar(max) and friends, from 2005

  // "15.0.2000.5", as the version line has it.
  std::string build() const;
  tds::PreLoginVersion preLogin() const { return {program[0], program[1], program[2], program[3], 0, 0}; }
};

// The version for a year as the option names it ("2019"); nothing for an unknown one.
std::optional<ServerVersion> findServerVersion(const std::string& year);
// What the server is when no version is asked for: 2019.
const ServerVersion& defaultServerVersion();
// "2000|2005|...|2022", for the usage text.
std::string serverVersionYears();

}  // namespace devserver
