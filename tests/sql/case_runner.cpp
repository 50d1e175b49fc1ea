// Runs one T-SQL case file against a fresh in-memory instance, through Session::executeBatch
// as the wire layer calls it. Exit status 0 when every block holds.
//
// Format (sqllogictest style). The first line names the area: `# area: <name>`. Lines that
// start with `#` are comments. Blocks are separated by blank lines:
//
//   statement ok            the batch below runs without error
//   statement error N [M..] the batch fails; the server's messages are exactly N, M, ...
//                           (PRINT output and 5701 are not counted)
//   query T1 T2 ...         the batch returns one result set whose column types are T1 ...
//   <batch>                 (as tsql::dump spells them: int, varchar(10), decimal(5,2))
//   ----                    then the rows, values joined by " | ", NULL for NULL
//   <rows>
//   session NAME            later blocks run on session NAME (created on first use);
//                           the first block runs on session "main"
//
// The batch is the text up to `----` or the blank line, sent as one batch. Rows compare as
// literal text, in order.

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "recording_sink.h"

namespace {

struct Block {
  int line = 0;
  std::string kind;               // "ok", "error", "query", "session"
  std::vector<std::string> args;  // error numbers, column types, or the session name
  std::string batch;
  std::vector<std::string> rows;
};

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<Block> parse(std::istream& in) {
  std::vector<Block> blocks;
  std::string line;
  int number = 0;
  Block* current = nullptr;
  enum class Part { None, Batch, Rows } part = Part::None;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (part == Part::None) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> w = words(line);
      blocks.push_back(Block{});
      current = &blocks.back();
      current->line = number;
      if (w.size() >= 2 && w[0] == "statement") {
        current->kind = w[1];
        current->args.assign(w.begin() + 2, w.end());
      } else if (!w.empty() && (w[0] == "query" || w[0] == "session")) {
        current->kind = w[0];
        current->args.assign(w.begin() + 1, w.end());
        if (w[0] == "session") continue;
      } else {
        current->kind = "bad";
        current->batch = line;
        continue;
      }
      part = Part::Batch;
      continue;
    }
    if (line.empty()) {
      part = Part::None;
      continue;
    }
    if (part == Part::Batch && line == "----") {
      part = Part::Rows;
      continue;
    }
    if (part == Part::Batch) {
      current->batch += line + "\n";
    } else {
      current->rows.push_back(line);
    }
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
    enginetest::RecordingSink sink;
    if (b.kind == "bad") {
      fail("unknown block: " + b.batch, sink);
      continue;
    }
    auto& session = sessions[active];
    if (!session) session = instance->connect();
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
      for (const auto& c : rs.columns) gotTypes += enginetest::typeText(c.type) + " ";
      for (const auto& t : b.args) wantTypes += t + " ";
      std::vector<std::string> got;
      for (const auto& r : rs.rows) got.push_back(enginetest::rowText(r, rs.columns));
      if (gotTypes != wantTypes || got != b.rows) {
        std::string text = "result differs\n  types want: " + wantTypes +
                           "\n  types got:  " + gotTypes + "\n  rows got:\n";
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
