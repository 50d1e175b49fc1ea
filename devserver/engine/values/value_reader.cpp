// Result values and RPC parameters between SQLite and the wire; see value_reader.h.

#include "engine/values/value_reader.h"

#include "engine/values/xml.h"

#include <cmath>
#include <cstdlib>

#include "engine/values/datetime.h"
#include "engine/values/decimal.h"
#include "engine/values/types.h"
#include "engine/values/variant.h"

namespace engine {
namespace {

double asDouble(const Cell& c) {
  switch (c.kind) {
    case Cell::Kind::Int: return static_cast<double>(c.i);
    case Cell::Kind::Real: return c.d;
    default: return std::strtod(c.s.c_str(), nullptr);
  }
}

}  // namespace

Value toValue(const Cell& cell, const tsql::DataType& type) {
  Value v;
  if (cell.kind == Cell::Kind::Null) return v;
  if (type.id == tsql::TypeId::SqlVariant) {
    auto d = variant::decode(cell.s);
    if (!d) return v;
    v = toValue(d->value, d->base);
    v.variantBase = std::make_shared<const tsql::DataType>(d->base);
    return v;
  }
  v.kind = types::valueKind(type.id);
  switch (v.kind) {
    case Value::Kind::Integer:
      v.i = cell.kind == Cell::Kind::Int ? cell.i : static_cast<int64_t>(asDouble(cell));
      break;
    case Value::Kind::Real: v.d = asDouble(cell); break;
    case Value::Kind::Decimal: {
      // Canonical text as the engine writes it; integers and (in data files of older engines)
      // reals are brought to the column's scale.
      int scale = types::scaleOf(type);
      std::optional<decimal::Decimal> d;
      decimal::Decimal parsed;
      if (cell.kind == Cell::Kind::Int) {
        d = decimal::fromInteger(cell.i, decimal::kMaxPrecision, scale);
      } else if (cell.kind == Cell::Kind::Real) {
        d = decimal::fromDouble(cell.d, decimal::kMaxPrecision, scale);
      } else if (decimal::parse(cell.s, decimal::kMaxPrecision, scale, parsed) ==
                 decimal::Status::Ok) {
        d = parsed;
      }
      if (d) v.unscaled = d->unscaled;
      else v.kind = Value::Kind::Null;
      break;
    }
    case Value::Kind::DateTime: {
      auto p = datetime::parse(cell.s);
      if (!p) {
        v.kind = Value::Kind::Null;
        break;
      }
      if (type.id == tsql::TypeId::DateTime) datetime::roundTo(*p, type.id, 0);
      v.i = datetime::daysSince1900(*p);
      v.ticks = datetime::ticks(*p);
      v.offset = static_cast<int16_t>(p->offset);
      break;
    }
    case Value::Kind::Text:
      v.s = cell.kind == Cell::Kind::Int    ? std::to_string(cell.i)
            : cell.kind == Cell::Kind::Real ? std::to_string(cell.d)
                                            : cell.s;
      break;
    default: v.s = cell.s; break;
  }
  return v;
}

Cell toCell(const Value& value, const tsql::DataType& type) {
  if (type.id == tsql::TypeId::SqlVariant) {
    if (!value.variantBase || value.isNull()) return Cell::null();
    Value inner = value;
    inner.variantBase.reset();
    return Cell::string(variant::encode(*value.variantBase, toCell(inner, *value.variantBase)));
  }
  switch (value.kind) {
    case Value::Kind::Null: return Cell::null();
    case Value::Kind::Integer: return Cell::integer(value.i);
    case Value::Kind::Real: return Cell::real(value.d);
    case Value::Kind::Decimal:
      return Cell::string(decimal::format({value.unscaled, types::scaleOf(type)}));
    // An xml value comes as UTF-16 text, to be checked as any text that becomes xml.
    case Value::Kind::Text:
      return Cell::string(type.id == tsql::TypeId::Xml ? xml::normalise(value.s, true, 0) : value.s);
    case Value::Kind::Binary: return Cell::blob(value.s);
    case Value::Kind::DateTime: {
      datetime::Parts p = datetime::fromDaysSince1900(value.i);
      datetime::setTicks(p, value.ticks);
      p.offset = value.offset;
      return Cell::string(datetime::storage(p, type.id));
    }
  }
  return Cell::null();
}

}  // namespace engine
