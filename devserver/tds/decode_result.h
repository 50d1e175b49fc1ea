// The outcome every decoder of the wire codec returns.
//
// A decoder looks only at the bytes it is given. It either produces a value and says how many
// bytes it used, or says how many more bytes it needs at least (the input is a prefix of
// something longer), or rejects the input with a reason. It never reads past the end.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace tds {

enum class DecodeStatus { Ok, NeedMore, Error };

template <class T>
struct Decoded {
  DecodeStatus status = DecodeStatus::Error;
  T value{};
  std::size_t consumed = 0;  // Ok: bytes used from the start of the input
  std::size_t needed = 0;    // NeedMore: at least this many further bytes
  std::string error;         // Error: why the input is malformed

  bool ok() const { return status == DecodeStatus::Ok; }
  bool needMore() const { return status == DecodeStatus::NeedMore; }
  bool failed() const { return status == DecodeStatus::Error; }

  static Decoded success(T v, std::size_t used) {
    Decoded d;
    d.status = DecodeStatus::Ok;
    d.value = std::move(v);
    d.consumed = used;
    return d;
  }
  static Decoded more(std::size_t n) {
    Decoded d;
    d.status = DecodeStatus::NeedMore;
    d.needed = n;
    return d;
  }
  static Decoded fail(std::string why) {
    Decoded d;
    d.status = DecodeStatus::Error;
    d.error = std::move(why);
    return d;
  }
  // Carries a NeedMore or Error of another decoder over to this value type.
  template <class U>
  static Decoded from(const Decoded<U>& other) {
    Decoded d;
    d.status = other.status;
    d.needed = other.needed;
    d.error = other.error;
    return d;
  }
};

}  // namespace tds
