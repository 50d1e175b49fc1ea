// The engine's names for the values and result-column descriptions it hands the wire (the
// types themselves live below both, in common/value.h).
#pragma once

#include "common/value.h"

namespace engine {

using wire::BrowseColumn;
using wire::BrowseInfo;
using wire::ColumnInfo;
using wire::Row;
using wire::Value;

}  // namespace engine
