// Runs one T-SQL case file against a fresh in-memory instance, through Session::executeBatch
// as the wire layer calls it. Exit status 0 when every block holds.
//
// Format (sqllogictest style). The first line names the area: `# area: <name>`. Lines that
// start with `#` between blocks are comments. A block is a header line and a batch:
//
//   statement ok            the batch below runs without error
//   statement error N [M..] the batch fails; the server's messages are exactly N, M, ...
//                           (PRINT output and 5701 are not counted)
//   query T1 T2 ... [rowsort] the batch returns one result set whose column types are T1 ...
//   <batch>                 (as tsql::dump spells them: int, varchar(10), decimal(5,2));
//                           a type ending in ! must be NOT NULL, in ? nullable (int!, int?)
//   ----                    then the rows, values joined by " | ", NULL for NULL; with
//   <rows>                  rowsort both sides are sorted before they are compared
//   session NAME            later blocks run on session NAME (created on first use);
//                           the first block runs on session "main"
//   disconnect NAME         session NAME ends, as when its client goes
//   notify S DEPLOY TEXT..  the next batch comes with a query-notification header: time-out
//                           S seconds (0: none given), SSB deployment DEPLOY (no blanks in it),
//                           the rest of the line the notification's text
//   results [error N [M..]] the batch goes to its end, with exactly the server messages N, M
//   <batch>                 (none without `error`); ---- then the rows of all its result
//   ----                    sets in order, each result set's rows after the one before
//   <rows>
//
// The batch is the text up to `----` (query) or up to the blank line after which the next
// header, a comment or the end of the file comes: blank lines inside a batch are part of it.
// Rows end at a blank line and compare as literal text, in order unless rowsort. A block that
// does not follow the format is reported with its file and line and fails the file.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "recording_sink.h"

namespace {

struct Block {
  int line = 0;
  std::string kind;  // "ok", "error", "query", "results", "session", "disconnect" or "malformed"
  std::vector<std::string> args;  // error numbers, column types, or the session name
  bool rowsort = false;
  std::string batch;              // for "malformed": what is wrong
  std::vector<std::string> rows;
};

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool isHeader(const std::string& line) {
  std::vector<std::string> w = words(line);
  return !w.empty() && (w[0] == "statement" || w[0] == "query" || w[0] == "results" || w[0] == "session" ||
                        w[0] == "disconnect" || w[0] == "notify");
}

bool isNumber(const std::string& word) {
  if (word.empty() || word.size() > 9) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What is wrong with a header, or "" when it is well formed; fills kind, args and rowsort.
std::string readHeader(const std::string& line, Block& block) {
  std::vector<std::string> w = words(line);
  if (w[0] == "statement") {
    if (w.size() < 2 || (w[1] != "ok" && w[1] != "error")) return "statement ok or statement error";
    block.kind = w[1];
    block.args.assign(w.begin() + 2, w.end());
    if (block.kind == "ok" && !block.args.empty()) return "statement ok takes nothing after it";
    if (block.kind == "error" && block.args.empty()) return "statement error needs its numbers";
    for (const std::string& a : block.args) {
      if (!isNumber(a)) return "'" + a + "' is not an error number";
    }
    return "";
  }
  block.kind = w[0];
  block.args.assign(w.begin() + 1, w.end());
  if (block.kind == "session" || block.kind == "disconnect")
    return block.args.size() == 1 ? "" : block.kind + " takes one name";
  if (block.kind == "notify")
    return block.args.size() >= 3 && isNumber(block.args[0]) ? "" : "notify takes a time-out, a deployment and a text";
  if (block.kind == "results") {
    if (block.args.empty()) return "";
    if (block.args[0] != "error" || block.args.size() < 2) return "results error needs its numbers";
    block.args.erase(block.args.begin());
    for (const std::string& a : block.args) {
      if (!isNumber(a)) return "'" + a + "' is not an error number";
    }
    return "";
  }
  if (!block.args.empty() && block.args.back() == "rowsort") {
    block.rowsort = true;
    block.args.pop_back();
  }
  return block.args.empty() ? "query needs the types of its columns" : "";
}

std::vector<Block> parse(std::istream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  std::vector<Block> blocks;
  auto malformed = [&](int line, const std::string& why) {
    Block b;
    b.line = line;
    b.kind = "malformed";
    b.batch = why;
    blocks.push_back(std::move(b));
  };
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') {
      ++i;
      continue;
    }
    Block block;
    block.line = static_cast<int>(i + 1);
    if (!isHeader(line)) {
      malformed(block.line, "a block starts with statement, query or session, not: " + line);
      // Skip to the next blank line: the rest of what was meant as a block.
      while (i < lines.size() && !lines[i].empty()) ++i;
      continue;
    }
    std::string why = readHeader(line, block);
    ++i;
    if (block.kind == "session" || block.kind == "disconnect" || block.kind == "notify") {
      if (why.empty()) blocks.push_back(std::move(block));
      else malformed(block.line, why);
      continue;
    }
    bool sawRows = false;
    while (i < lines.size()) {
      if ((block.kind == "query" || block.kind == "results") && lines[i] == "----") {
        sawRows = true;
        ++i;
        break;
      }
      if (lines[i].empty()) {
        size_t next = i;
        while (next < lines.size() && lines[next].empty()) ++next;
        if (next == lines.size() || isHeader(lines[next]) || lines[next][0] == '#') {
          i = next;
          break;
        }
        for (; i < next; ++i) block.batch += "\n";
        continue;
      }
      block.batch += lines[i] + "\n";
      ++i;
    }
    if (sawRows) {
      for (; i < lines.size() && !lines[i].empty(); ++i) block.rows.push_back(lines[i]);
    }
    if (why.empty() && block.batch.empty()) why = "the block has no batch";
    if (why.empty() && block.kind != "ok" && block.kind != "error" && !sawRows)
      why = block.kind + " without ---- before its rows";
    if (why.empty()) blocks.push_back(std::move(block));
    else malformed(block.line, why);
  }
  return blocks;
}

std::string messagesText(const enginetest::RecordingSink& sink) {
  std::string out;
  for (const auto& m : sink.messages) {
    out += "  " + std::to_string(m.number) + " (class " + std::to_string(m.severity) + ", line " +
           std::to_string(m.line) + "): " + m.text + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: case_runner FILE.test\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::string header;
  std::getline(file, header);
  if (header.rfind("# area: ", 0) != 0) {
    std::cerr << argv[1] << ":1: the first line must be '# area: <name>'\n";
    return 2;
  }
  file.seekg(0);
  std::vector<Block> blocks = parse(file);
  auto instance = engine::Instance::open("");
  std::map<std::string, std::unique_ptr<engine::Session>> sessions;
  std::string active = "main";
  std::optional<engine::NotificationRequest> notification;  // for the next batch
  int failures = 0;
  for (const Block& b : blocks) {
    auto fail = [&](const std::string& why, const enginetest::RecordingSink& sink) {
      ++failures;
      std::cerr << argv[1] << ":" << b.line << ": " << why << "\n" << b.batch;
      if (!sink.messages.empty()) std::cerr << " messages:\n" << messagesText(sink);
    };
    if (b.kind == "session") {
      active = b.args.empty() ? "main" : b.args[0];
      continue;
    }
    if (b.kind == "disconnect") {
      sessions.erase(b.args[0]);
      continue;
    }
    if (b.kind == "notify") {
      std::string text = b.args[2];
      for (size_t a = 3; a < b.args.size(); ++a) text += " " + b.args[a];
      notification = engine::NotificationRequest{text, b.args[1], static_cast<uint32_t>(std::stoul(b.args[0]))};
      continue;
    }
    enginetest::RecordingSink sink;
    if (b.kind == "malformed") {
      ++failures;
      std::cerr << argv[1] << ":" << b.line << ": malformed case: " << b.batch << "\n";
      continue;
    }
    auto& session = sessions[active];
    if (!session) session = instance->connect();
    session->requestNotifications(std::exchange(notification, std::nullopt));
    session->executeBatch(b.batch, sink);
    std::vector<int> numbers;
    for (const auto& m : sink.messages) {
      if (m.number != 0 && m.number != 5701) numbers.push_back(m.number);
    }
    if (b.kind == "ok") {
      if (sink.failed()) fail("expected success", sink);
    } else if (b.kind == "error") {
      std::vector<int> expected;
      for (const auto& a : b.args) expected.push_back(std::stoi(a));
      if (!sink.failed() || numbers != expected) {
        std::string want;
        for (int n : expected) want += " " + std::to_string(n);
        fail("expected error" + want, sink);
      }
    } else if (b.kind == "query") {
      if (sink.failed() || sink.results.size() != 1) {
        fail("expected one result set, got " + std::to_string(sink.results.size()), sink);
        continue;
      }
      const auto& rs = sink.results[0];
      std::string gotTypes, wantTypes;
      for (size_t i = 0; i < rs.columns.size(); ++i) {
        gotTypes += enginetest::typeText(rs.columns[i].type);
        // Nullability is compared where the case names it.
        char mark = i < b.args.size() && !b.args[i].empty() ? b.args[i].back() : ' ';
        if (mark == '!' || mark == '?') gotTypes += rs.columns[i].nullable ? "?" : "!";
        gotTypes += " ";
      }
      for (const auto& t : b.args) wantTypes += t + " ";
      std::vector<std::string> got;
      for (const auto& r : rs.rows) got.push_back(enginetest::rowText(r, rs.columns));
      std::vector<std::string> want = b.rows;
      if (b.rowsort) {
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
      }
      if (gotTypes != wantTypes || got != want) {
        std::string text = "result differs\n  types want: " + wantTypes +
                           "\n  types got:  " + gotTypes + "\n  rows got:\n";
        for (const auto& r : got) text += "    " + r + "\n";
        fail(text, sink);
      }
    } else if (b.kind == "results") {
      std::vector<int> expected;
      for (const auto& a : b.args) expected.push_back(std::stoi(a));
      std::vector<std::string> got;
      for (const auto& rs : sink.results) {
        for (const auto& r : rs.rows) got.push_back(enginetest::rowText(r, rs.columns));
      }
      if (numbers != expected || got != b.rows) {
        std::string text = "results differ\n  rows got:\n";
        for (const auto& r : got) text += "    " + r + "\n";
        fail(text, sink);
      }
    } else {
      fail("unknown block kind " + b.kind, sink);
    }
  }
  if (failures) std::cerr << failures << " failing block(s)\n";
  return failures ? 1 : 0;
}
