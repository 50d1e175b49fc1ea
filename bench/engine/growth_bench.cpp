// Times two workloads whose cost should grow in step with their size, in the engine alone: an
// IN list of N literals and creating N tables in each of two databases. Every size is timed once
// a round, the sizes in turn, for several rounds, so that drift of the machine weighs on all of
// them alike. Prints one line a size and round, "sample NAME SECONDS PEER_SECONDS", where the
// peer is the smallest size's time in the same round scaled up to N (N/N0 times it): a ratio
// near 1 means linear. bench/run reads them.
//
//   engine_growth_bench [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
double secondsOf(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  return secondsOf([&] {
    CountingSink sink;
    session->executeBatch(batch, sink);
    if (sink.failed || sink.rows != 1) std::fprintf(stderr, "in list of %d failed\n", n);
  });
}

// Two databases of n tables of six columns each, 100 CREATE TABLE statements a batch.
double createTables(int n) {
  return secondsOf([&] {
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

struct Curve {
  const char* name;
  std::vector<int> sizes;
  double (*run)(int);
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 3;
  const std::vector<Curve> curves = {{"in_list", {20000, 50000, 100000, 200000}, inList},
                                     {"tables", {500, 2000, 8000}, createTables}};
  for (int round = 0; round < rounds; ++round) {
    for (const Curve& c : curves) {
      std::vector<double> times;
      for (int n : c.sizes) times.push_back(c.run(n));
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        const double linear = times[0] * c.sizes[i] / c.sizes[0];
        std::printf("sample %s_%d %.6f %.6f\n", c.name, c.sizes[i], times[i], linear);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
