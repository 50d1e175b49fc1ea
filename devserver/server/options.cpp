#include "options.h"

#include <cstdlib>

namespace devserver {

const char* const kUsage =
    "usage: acctcheck-devserver [--listen ADDR] [--port N] [--data FILE] [--load SCRIPT.sql]... [--verbose]\n"
    "  --listen ADDR  address to listen on (default 127.0.0.1)\n"
    "  --port N       TCP port (default 1433; 0 picks a free port)\n"
    "  --data FILE    keep the databases in this SQLite file (default: in memory)\n"
    "  --load FILE    run this T-SQL script (batches separated by GO) as SA at start; repeatable\n"
    "  --verbose      log one line per batch to stderr\n"
    "The SA password is taken from the environment variable MSSQL_SA_PASSWORD.\n";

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
    auto needValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (flag == "--verbose") {
      o.verbose = true;
    } else if (flag == "--help" || flag == "-h") {
      o.help = true;
    } else if (flag == "--listen" || flag == "--port" || flag == "--data" || flag == "--load") {
      if (!needValue()) return flag + " needs a value";
      if (flag == "--listen") {
        o.listen = value;
      } else if (flag == "--port") {
        char* end = nullptr;
        long port = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || port < 0 || port > 65535)
          return "--port needs a number from 0 to 65535, not '" + value + "'";
        o.port = static_cast<int>(port);
      } else if (flag == "--data") {
        o.dataFile = value;
      } else {
        o.loadScripts.push_back(value);
      }
    } else {
      return "unknown argument '" + args[i] + "'";
    }
  }
  return o;
}

}  // namespace devserver
