// Where the output of a --load script goes: its messages to stderr in sqlcmd's form, its
// result rows nowhere (a start-up script has no reader for them).
#pragma once

#include <string>

#include "engine/engine.h"

namespace devserver {

class ScriptSink : public engine::BatchSink {
 public:
  ScriptSink(std::string scriptName, bool verbose) : script_(std::move(scriptName)), verbose_(verbose) {}

  void columns(const std::vector<engine::ColumnInfo>&) override {}
  void row(const engine::Row&) override {}
  void done(const engine::Done&) override {}
  void message(const engine::Message& message) override;
  void databaseChanged(const std::string&, const std::string&) override {}

 private:
  std::string script_;
  bool verbose_;
};

}  // namespace devserver
