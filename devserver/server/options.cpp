// Parses the command line of acctcheck-devserver; see options.h. Only parsing: what an
// option does is up to main.cpp and the listener.

#include "server/options.h"

#include <cstdlib>
#include <string_view>

#include "server/server_version.h"

namespace devserver {

const char* const kUsage =
    "usage: acctcheck-devserver [--listen ADDR] [--port N] [--data FILE] [--load SCRIPT.sql]... [--verbose]\n"
    "                           [--force-encryption | --no-encryption] [--tls-cert FILE --tls-key FILE]\n"
    "                           [--instance NAME [--browser-port N]] [--server-version YEAR]\n"
    "                           [--max-connections N] [--login-timeout S] [--max-login-bytes N] [--send-timeout S]\n"
    "                           [--idle-transaction-timeout S] [--max-statement-memory MB]\n"
    "                           [--max-prepared-memory MB]\n"
    "  --listen ADDR         address to listen on (default 127.0.0.1)\n"
    "  --port N              TCP port (default 1433; 0 picks a free port)\n"
    "  --data FILE           keep the databases in this SQLite file, locked while the server runs\n"
    "                        (default: a temporary file)\n"
    "  --load FILE           run this T-SQL script (batches separated by GO) as SA at start; repeatable\n"
    "  --verbose             log one line per batch to stderr\n"
    "  --force-encryption    encrypt every session; refuse clients that cannot (default: offer TLS)\n"
    "  --no-encryption       no TLS at all\n"
    "  --tls-cert FILE       the certificate (PEM); without it a self-signed one is made at start\n"
    "  --tls-key FILE        its private key (PEM)\n"
    "  --instance NAME       answer the SQL Server Browser's lookups for this instance name\n"
    "  --browser-port N      UDP port of those answers (default 1434)\n"
    "  --server-version YEAR pose as SQL Server 2000|2005|2008|2012|2014|2016|2017|2019|2022 (default 2019)\n"
    "  --max-connections N   sessions at once, logins included (default 512); more get error 17809\n"
    "  --login-timeout S     seconds a client has from connecting to the end of its login (default 10)\n"
    "  --max-login-bytes N   largest message before the login (default 65536)\n"
    "  --send-timeout S      seconds a client may leave the server's replies unread before it is dropped\n"
    "                        (default 60)\n"
    "  --idle-transaction-timeout S  seconds a session may sit idle inside an open transaction before it\n"
    "                        is ended and the transaction rolled back (default 0: no limit)\n"
    "  --max-statement-memory MB  what one statement's text, tree and string results may take\n"
    "                        (default 256); past it the statement fails with error 701\n"
    "  --max-prepared-memory MB  what one session's prepared statements may hold (default 64); past it\n"
    "                        sp_prepare fails with error 701\n"
    "The SA password is taken from the environment variable MSSQL_SA_PASSWORD.\n";

namespace {

bool readPort(const std::string& value, int low, int& port) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n < low || n > 65535) return false;
  port = static_cast<int>(n);
  return true;
}

bool readCount(const std::string& value, long low, long high, long& out) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n < low || n > high) return false;
  out = n;
  return true;
}

// The flags that stand alone. Returns false for any other.
bool setSwitch(const std::string& flag, Options& o) {
  if (flag == "--verbose") o.verbose = true;
  else if (flag == "--help" || flag == "-h") o.help = true;
  else if (flag == "--force-encryption") o.forceEncryption = true;
  else if (flag == "--no-encryption") o.noEncryption = true;
  else return false;
  return true;
}

bool takesValue(const std::string& flag) {
  static constexpr std::string_view kValueFlags[] = {
      "--listen", "--port", "--data", "--load", "--tls-cert", "--tls-key", "--instance", "--browser-port",
      "--server-version", "--max-connections", "--login-timeout", "--max-login-bytes", "--send-timeout",
      "--idle-transaction-timeout", "--max-statement-memory", "--max-prepared-memory"};
  for (std::string_view candidate : kValueFlags) {
    if (candidate == flag) return true;
  }
  return false;
}

// The flags of Limits. Returns the error text, "" when `value` fits.
std::string setLimit(const std::string& flag, const std::string& value, Limits& limits) {
  long n = 0;
  if (flag == "--max-connections" || flag == "--login-timeout" || flag == "--send-timeout") {
    constexpr long kMaxConnections = 30000;  // @@SPID is a smallint, from 51 up
    long high = flag == "--max-connections" ? kMaxConnections : 86400;
    if (!readCount(value, 1, high, n))
      return flag + " needs a number from 1 to " + std::to_string(high) + ", not '" + value + "'";
    int& target = flag == "--max-connections" ? limits.maxConnections
                  : flag == "--login-timeout"  ? limits.loginTimeoutSeconds
                                               : limits.sendTimeoutSeconds;
    target = static_cast<int>(n);
  } else if (flag == "--idle-transaction-timeout") {
    if (!readCount(value, 0, 86400, n)) return flag + " needs a number from 0 to 86400, not '" + value + "'";
    limits.idleTransactionTimeoutSeconds = static_cast<int>(n);
  } else if (flag == "--max-statement-memory" || flag == "--max-prepared-memory") {
    // A statement under 16 MB could not hold the largest batch a client may send.
    const long low = flag == "--max-statement-memory" ? 16 : 1;
    if (!readCount(value, low, 65536, n))
      return flag + " needs a number of megabytes from " + std::to_string(low) + " to 65536, not '" + value + "'";
    std::size_t& target =
        flag == "--max-statement-memory" ? limits.statementMemoryBytes : limits.preparedMemoryBytes;
    target = static_cast<std::size_t>(n) << 20;
  } else {  // --max-login-bytes
    // A login needs a few hundred bytes; the TDS bound on LOGIN7 is far above.
    if (!readCount(value, 4096, 1L << 30, n))
      return "--max-login-bytes needs a number from 4096 to 1073741824, not '" + value + "'";
    limits.maxLoginBytes = static_cast<std::size_t>(n);
  }
  return "";
}

// A flag of takesValue with its value. Returns the error text, "" when `value` fits.
std::string setValue(const std::string& flag, const std::string& value, Options& o) {
  if (flag == "--listen") {
    o.listen = value;
  } else if (flag == "--port") {
    if (!readPort(value, 0, o.port)) return "--port needs a number from 0 to 65535, not '" + value + "'";
  } else if (flag == "--browser-port") {
    if (!readPort(value, 0, o.browserPort)) return "--browser-port needs a number from 0 to 65535, not '" + value + "'";
  } else if (flag == "--max-connections" || flag == "--login-timeout" || flag == "--send-timeout" ||
             flag == "--idle-transaction-timeout" || flag == "--max-statement-memory" ||
             flag == "--max-prepared-memory" || flag == "--max-login-bytes") {
    return setLimit(flag, value, o.limits);
  } else if (flag == "--data") {
    o.dataFile = value;
  } else if (flag == "--tls-cert") {
    o.tlsCert = value;
  } else if (flag == "--tls-key") {
    o.tlsKey = value;
  } else if (flag == "--instance") {
    // The Browser's answer list separates fields with ';'; a name is at most 16 characters.
    if (value.empty() || value.size() > 16 || value.find_first_of(";\\/:, ") != std::string::npos)
      return "--instance needs a name of 1 to 16 characters without ; \\ / : , or blanks, not '" + value + "'";
    o.instance = value;
  } else if (flag == "--server-version") {
    if (!findServerVersion(value))
      return "--server-version needs one of " + serverVersionYears() + ", not '" + value + "'";
    o.serverVersion = value;
  } else {  // --load
    o.loadScripts.push_back(value);
  }
  return "";
}

// Flags that each parse but do not go together. Returns the error text, "" when they do.
std::string checkCombination(const Options& o) {
  if (o.forceEncryption && o.noEncryption) return "--force-encryption and --no-encryption exclude each other";
  if (o.tlsCert.empty() != o.tlsKey.empty()) return "--tls-cert and --tls-key go together";
  if (o.noEncryption && !o.tlsCert.empty()) return "--no-encryption takes no certificate";
  return "";
}

}  // namespace

std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool hasValue = false;
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      hasValue = true;
    }
    if (setSwitch(flag, o)) continue;
    if (!takesValue(flag)) return "unknown argument '" + args[i] + "'";
    if (!hasValue) {
      if (i + 1 >= args.size()) return flag + " needs a value";
      value = args[++i];
    }
    if (std::string error = setValue(flag, value, o); !error.empty()) return error;
  }
  if (std::string error = checkCombination(o); !error.empty()) return error;
  return o;
}

}  // namespace devserver
