// Runs arbitrary bytes as a batch through the engine, on a fresh in-memory instance holding a
// small account set, the way the wire layer hands batches over. Besides crashes, leaks and
// sanitizer findings it checks the engine's side of the sink contract: every row is as wide as
// its result set, every message is valid UTF-8, and a statement that reports an error ends with
// an error DONE (the batch may go on after it, as SQL Server's does). Parsing alone is fuzzed by fuzz_sql.
//
// Hostile batches are larger than an input can be, so an input may ask for repetition:
// `{{+1*100000}}` stands for "+1" written 100,000 times. With it the fuzzer reaches long
// chains of operators, long IN lists and concatenations by itself, and with replicate() and
// space() results that are large; a statement too slow for -timeout or too large for
// -rss_limit_mb is a finding like a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "sql/parser.h"
#include "sql/syntax_error.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class CheckingSink : public engine::BatchSink {
 public:
  void columns(const std::vector<engine::ColumnInfo>& columns) override {
    width_ = columns.size();
    open_ = true;
  }
  void row(const engine::Row& row) override {
    check(open_);
    check(row.size() == width_);
  }
  void done(const engine::Done& done) override {
    open_ = false;
    if (errorPending_) check(done.error);
    errorPending_ = false;
  }
  void message(const engine::Message& message) override {
    check(tsql::validUtf8(message.text) == message.text);
    if (message.severity > 10) errorPending_ = true;
  }
  void databaseChanged(const std::string&, const std::string&) override {}

  // An error, once reported, ends its statement with an error DONE.
  void checkEnd() const { check(!errorPending_); }

 private:
  size_t width_ = 0;
  bool open_ = false;
  bool errorPending_ = false;  // an error was reported and its DONE has not come yet
};

class NullSink : public engine::BatchSink {
 public:
  void columns(const std::vector<engine::ColumnInfo>&) override {}
  void row(const engine::Row&) override {}
  void done(const engine::Done&) override {}
  void message(const engine::Message&) override {}
  void databaseChanged(const std::string&, const std::string&) override {}
};

constexpr std::string_view kAccountSet = R"(create database acct
go
use acct
create table dbo.kmb (kmdm varchar(20) primary key, kmmc nvarchar(60) not null, ye decimal(18,2), jb int)
insert into kmb values ('1001', N'库存现金', 12.50, 1), ('1002', N'银行存款', -3.25, 1), ('100201', N'工行', null, 2)
create table pzb (id int, rq datetime, zy nvarchar(100), je money, flag bit)
insert into pzb values (1, '2024-01-31', N'期初', 100, 1), (2, '2024-02-29 12:00', null, 0.0001, 0)
)";

// What one input may grow to: far past where a quadratic step shows, well inside the bounded
// run's time and memory.
constexpr std::size_t kMaxExpanded = std::size_t{4} << 20;
constexpr std::size_t kMaxRepeat = 1000000;

// `text` with every `{{piece*N}}` replaced by N copies of piece (N capped, the whole capped
// at kMaxExpanded); a malformed marker stays as written.
std::string expandRepetitions(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find("{{", i);
    std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    std::size_t star = close == std::string_view::npos ? close : text.rfind('*', close);
    if (star == std::string_view::npos || star < open + 2) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    std::string_view piece = text.substr(open + 2, star - open - 2);
    std::size_t count = 0;
    for (std::size_t k = star + 1; k < close && text[k] >= '0' && text[k] <= '9'; ++k)
      count = std::min(kMaxRepeat, count * 10 + static_cast<std::size_t>(text[k] - '0'));
    for (std::size_t k = 0; k < count && out.size() + piece.size() <= kMaxExpanded; ++k) out.append(piece);
    i = close + 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A statement limit well under -rss_limit_mb: past it is a 701, not a finding.
  engine::InstanceLimits limits;
  limits.statementMemoryBytes = std::size_t{64} << 20;
  auto instance = engine::Instance::open("", {}, limits);
  NullSink quiet;
  if (!instance->runScript(kAccountSet, quiet)) std::abort();
  auto session = instance->connect();
  CheckingSink sink;
  // Batches reach the engine as UTF-8 decoded from the client's UTF-16, so always well formed.
  std::string batch =
      expandRepetitions(tsql::validUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  session->executeBatch(batch, sink);
  sink.checkEnd();
  return 0;
}
