// The control-flow statements: IF ... ELSE, BEGIN ... END blocks, EXEC of a string (a batch
// of its own, one level deeper), PRINT and WAITFOR DELAY and TIME.

#include "engine/execute/executor.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {

using tsql::DataType;

void Executor::run(const tsql::IfStmt& stmt) {
  const bool holds = condition(*stmt.condition);
  session_.lastError = 0;
  if (holds) {
    if (stmt.thenStmt) runOne(*stmt.thenStmt);
  } else if (stmt.elseStmt) {
    runOne(*stmt.elseStmt);
  }
}

void Executor::run(const tsql::BlockStmt& stmt) { runStatements(stmt.body); }

void Executor::run(const tsql::ExecStringStmt& stmt) {
  DataType type;
  Cell text = scalar(*stmt.text, &type);
  if (depth_ + 1 > kMaxNesting) fail(217, {std::to_string(kMaxNesting)});
  std::string batch = text.kind == Cell::Kind::Null ? "" : toText(text, type);
  int64_t savedDb = session_.dbid;
  std::string savedName = session_.dbName;
  auto restore = [&] {
    if (session_.dbid == savedDb) return;
    std::string inner = session_.dbName;
    session_.dbid = savedDb;
    session_.dbName = savedName;
    sink_.databaseChanged(savedName, inner);
  };
  try {
    Executor inner = nested();
    inner.runText(batch);
  } catch (SqlError&) {
    restore();
    throw;
  }
  restore();
  done(false);
}

void Executor::run(const tsql::PrintStmt& stmt) {
  DataType type;
  Cell v = scalar(*stmt.value, &type);
  Message m;
  m.number = 0;
  m.severity = 0;
  m.state = 1;
  m.line = line_;
  m.text = toText(v, type);
  sink_.message(m);
  done(false);
}

void Executor::run(const tsql::EmptyStmt&) {}

namespace {

// "hh:mm[:ss[.mmm]]" as WAITFOR DELAY reads it, in milliseconds; nullopt when it is not one.
std::optional<long> delayMilliseconds(const std::string& text) {
  // Leading zeros are allowed ('000:05:00'); the bound only keeps a part from overflowing.
  constexpr size_t kMaxDigits = 9;
  long parts[3] = {0, 0, 0};
  long fraction = 0;
  size_t i = 0;
  int part = 0;
  for (; part < 3; ++part) {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < kMaxDigits) parts[part] = parts[part] * 10 + (text[i++] - '0');
    if (i == start) return std::nullopt;
    if (i == text.size() || text[i] != ':') break;
    ++i;
  }
  if (part == 0 || part == 3) return std::nullopt;
  if (i < text.size() && text[i] == '.' && part == 2) {
    long scale = 100;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) fraction += (text[i] - '0') * scale;
  }
  if (i != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + fraction;
}

// How long until the local time of day `ms` (milliseconds after midnight) comes next.
long untilTimeOfDay(long ms) {
  constexpr long kDay = 24L * 60 * 60 * 1000;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  const long now = ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 1000 + tv.tv_usec / 1000;
  return ms > now ? ms - now : ms - now + kDay;
}

}  // namespace

// Waits in short slices so that an attention (a cancel, or the client's query time-out) ends it
// at once; the batch then stops as after any cancelled statement.
void Executor::run(const tsql::WaitForStmt& stmt) {
  DataType type;
  Cell v = scalar(*stmt.delay, &type);
  std::string text = toText(v, type);
  // A datetime or time value gives its time of day: the stored form's, after any date.
  if (types::family(type.id) == types::Family::DateTime && v.kind == Cell::Kind::Text) {
    text = v.s;
    if (text.rfind(' ') != std::string::npos) text = text.substr(text.rfind(' ') + 1);
  }
  std::optional<long> ms = delayMilliseconds(text);
  if (!ms) fail(148, {text});
  if (stmt.time) ms = untilTimeOfDay(*ms);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
  while (std::chrono::steady_clock::now() < until) {
    if (sink_.attentionArrived()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done(false);
}

}  // namespace engine
