// The record codec on any bytes: byte 0 picks a record shape (the records
// the configuration pages decode, record_shapes.h), the rest is the record
// image and then a second image. A short image is refused whole; a full one
// decodes and encodes back to the same bytes; a record with the second
// image's fields over the first image encodes to the second image where a
// field lies and to the first everywhere else; decoding that again gives the
// same record. Nothing may be read or written past the bytes given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/records/record_codec.h"
#include "record_shapes.h"

namespace {

using namespace palomer::devices::records;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Which bytes of R the table's fields cover (nested records whole).
template <class R>
std::vector<bool> Covered() {
  std::vector<bool> covered(R::kSize, false);
  for (const auto& f : Layout<R>::kFields)
    for (std::size_t e = 0; e < f.info.count; ++e)
      for (std::size_t i = 0; i < f.info.width; ++i) covered[f.info.At(e) + i] = true;
  return covered;
}

struct Check {
  const std::uint8_t* body;
  std::size_t size;

  template <class R>
  void operator()() const {
    // An exact copy, so that a read past what arrived is caught.
    const std::vector<std::uint8_t> given(body, body + size);
    R record{};
    Require(Decode(given, record) == (size >= R::kSize));
    std::vector<std::uint8_t> too_short(size < R::kSize ? size : R::kSize - 1);
    Require(!Encode(record, too_short));

    std::vector<std::uint8_t> first(R::kSize, 0), second(R::kSize, 0);
    std::copy_n(body, std::min(size, R::kSize), first.begin());
    if (size > R::kSize) std::copy_n(body + R::kSize, std::min(size - R::kSize, R::kSize), second.begin());

    const R a = Decoded<R>(first);
    const auto back = Encoded(a);
    Require(std::equal(back.begin(), back.end(), first.begin()));

    R mixed = Decoded<R>(second);
    mixed.image = a.image;
    const auto out = Encoded(mixed);
    const std::vector<bool> covered = Covered<R>();
    for (std::size_t i = 0; i < R::kSize; ++i) Require(out[i] == (covered[i] ? second[i] : first[i]));
    Require(Decoded<R>(out) == mixed);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  shapes::Visit(data[0], Check{data + 1, size - 1});
  return 0;
}
