// Times two workloads whose cost should grow in step with their size, in the engine alone: an
// IN list of N literals and creating N tables in each of two databases. Each size is set
// against the smallest one scaled up (N/N0 times its time); a ratio near 1 means linear, a
// ratio that grows with N means a part that grows faster than the work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

class CountingSink : public engine::BatchSink {
 public:
  void columns(const std::vector<engine::ColumnInfo>&) override {}
  void row(const engine::Row&) override { ++rows; }
  void done(const engine::Done& d) override { failed = failed || d.error; }
  void message(const engine::Message& m) override {
    if (m.severity > 10) std::fprintf(stderr, "error %d: %s\n", m.number, m.text.c_str());
  }
  void databaseChanged(const std::string&, const std::string&) override {}
  uint64_t rows = 0;
  bool failed = false;
};

template <class F>
double medianSeconds(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// select count(*) from t where k in (0, 1, ..., n-1) on a table of 100 keys.
double inList(int n) {
  auto instance = engine::Instance::open("");
  auto session = instance->connect();
  CountingSink setup;
  std::string fill = "create table t (k int)\ninsert into t values (0)";
  for (int i = 1; i < 100; ++i) fill += ", (" + std::to_string(i * 7) + ")";
  session->executeBatch(fill, setup);
  std::string batch = "select count(*) from t where k in (0";
  for (int i = 1; i < n; ++i) batch += ", " + std::to_string(i);
  batch += ")";
  return medianSeconds(3, [&] {
    CountingSink sink;
    session->executeBatch(batch, sink);
    if (sink.failed || sink.rows != 1) std::fprintf(stderr, "in list of %d failed\n", n);
  });
}

// Two databases of n tables of six columns each, 100 CREATE TABLE statements a batch.
double createTables(int n) {
  return medianSeconds(1, [&] {
    auto instance = engine::Instance::open("");
    auto session = instance->connect();
    for (const char* db : {"bench_a", "bench_b"}) {
      CountingSink sink;
      session->executeBatch(std::string("create database ") + db, sink);
      session->executeBatch(std::string("use ") + db, sink);
      for (int first = 0; first < n; first += 100) {
        std::string batch;
        for (int i = first; i < std::min(n, first + 100); ++i) {
          batch += "create table kmb" + std::to_string(i) +
                   " (kmdm varchar(20) not null primary key, kmmc nvarchar(60), ye decimal(18,2), "
                   "jb int, rq datetime, flag bit)\n";
        }
        session->executeBatch(batch, sink);
      }
      if (sink.failed) std::fprintf(stderr, "creating %d tables in %s failed\n", n, db);
    }
  });
}

void curve(const char* name, const std::vector<int>& sizes, double (*run)(int)) {
  double base = 0;
  for (int n : sizes) {
    double t = run(n);
    if (base == 0) base = t / n;
    double linear = base * n;
    std::printf("%-34s %10.3f s  | %-28s %10.3f s  | ratio %6.2f | target ~1\n",
                (std::string(name) + " " + std::to_string(n)).c_str(), t,
                ("linear from " + std::to_string(sizes.front())).c_str(), linear, t / linear);
    std::fflush(stdout);
  }
}

}  // namespace

int main() {
  curve("IN list of", {25000, 50000, 100000, 200000}, inList);
  curve("2 x tables", {500, 2000, 8000}, createTables);
  return 0;
}
