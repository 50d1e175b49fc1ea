// Parses a batch and renders the outcome as one line, so a test case is two strings.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "sql/dump.h"
#include "sql/parser.h"

inline std::string parseToText(std::string_view text) {
  auto result = tsql::parseBatch(text);
  if (auto* error = std::get_if<tsql::SyntaxError>(&result)) {
    return "error " + std::to_string(error->number) + " near '" + error->near + "' line " +
           std::to_string(error->line);
  }
  return tsql::dump(std::get<tsql::Batch>(result));
}
