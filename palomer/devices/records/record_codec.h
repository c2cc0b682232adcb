// Typed device records and the one codec that reads and writes them.
//
// A record type is a struct deriving records::Record<N> (N: the record's size
// in bytes) whose members are the fields a program reads or writes. Its
// fields are declared once, in a table (Layout<R>::kFields): each with its
// name, offset, width, type (the member's type), range and text encoding.
// Decode reads a record image into the fields and keeps the image; Encode
// writes the image back with the fields over it, so every byte no field
// covers goes back exactly as it was read. Integers are little-endian of
// their member's width; texts keep all the bytes of their field, so an
// unchanged record encodes to the very bytes it was decoded from.
//
// Members may be integers, std::array of integers (a field repeated every
// `stride` bytes), TextField<W>, another record type, or std::array of
// record types. A table is checked when it is compiled: every field lies
// inside the record, no two overlap, widths match their members' types.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

namespace palomer::devices::records {

// The bytes of a record as they were read: what no field covers goes back
// as it came.
template <std::size_t N>
struct Record {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> image{};
};

// A text field: all W bytes of it as the device holds them. The text is the
// bytes up to the first zero (all W when there is none).
template <std::size_t W>
struct TextField {
  static constexpr std::size_t kWidth = W;
  std::array<char, W> bytes{};

  std::string_view View() const {
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.begin()));
  }
  // Zeros over the field, then at most W bytes of `text`.
  void Assign(std::string_view text) {
    bytes.fill(0);
    std::copy_n(text.data(), std::min(W, text.size()), bytes.begin());
  }
  bool Empty() const { return bytes[0] == 0; }
  friend bool operator==(const TextField&, const TextField&) = default;
};

enum class Kind : std::uint8_t { kUnsigned, kSigned, kText, kRecord };

// How a text field takes a text typed in the program (see field_text.h): in
// the device's code page, either refused when longer than the field's limit
// (kWhole; a text of the field's full width has no closing zero) or cut at a
// character boundary to the limit (kCut).
enum class TextCode : std::uint8_t { kNone, kWhole, kCut };

// What the table says of one field. `count` elements of `width` bytes,
// `stride` bytes apart from `offset`; each element takes values
// range_min..range_max (for a text: the bytes it may take).
struct FieldInfo {
  std::string_view name;
  std::size_t offset = 0;
  std::size_t width = 0;
  Kind kind = Kind::kUnsigned;
  std::int64_t range_min = 0;
  std::int64_t range_max = 0;
  TextCode text = TextCode::kNone;
  std::size_t count = 1;
  std::size_t stride = 0;

  constexpr std::size_t End() const { return offset + (count - 1) * stride + width; }
  constexpr std::size_t At(std::size_t element) const { return offset + element * stride; }
  constexpr bool InRange(std::int64_t v) const { return v >= range_min && v <= range_max; }
};

template <class R>
struct Layout;  // Layout<R>::kFields: the table of record type R

template <class R>
struct Field;

namespace detail {

template <auto M>
struct MemberOf;
template <class C, class T, T C::*M>
struct MemberOf<M> {
  using Class = C;
  using Type = T;
};

template <class T>
struct Repeated {
  using Element = T;
  static constexpr std::size_t kCount = 1;
  static constexpr bool kArray = false;
};
template <class T, std::size_t K>
struct Repeated<std::array<T, K>> {
  using Element = T;
  static constexpr std::size_t kCount = K;
  static constexpr bool kArray = true;
};

template <class T>
inline constexpr bool kIsText = false;
template <std::size_t W>
inline constexpr bool kIsText<TextField<W>> = true;

template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
concept RecordType = requires {
  Layout<T>::kFields;
  T::kSize;
};

// One identity per member: its name as the compiler spells this function's
// (compared by text, as sanitized builds refuse comparing addresses of
// distinct objects at compile time).
template <auto M>
consteval std::string_view MemberId() {
  return __PRETTY_FUNCTION__;
}

template <Integer T>
T GetLe(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
  return static_cast<T>(v);
}
template <Integer T>
void PutLe(std::uint8_t* p, T value) {
  using U = std::make_unsigned_t<T>;
  const auto v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class R>
void DecodeImage(const std::uint8_t* bytes, R& r);
template <class R>
void EncodeImage(const R& r, std::uint8_t* bytes);

template <class E>
void DecodeElement(const std::uint8_t* p, E& e) {
  if constexpr (Integer<E>) {
    e = GetLe<E>(p);
  } else if constexpr (kIsText<E>) {
    std::memcpy(e.bytes.data(), p, E::kWidth);
  } else {
    DecodeImage(p, e);
  }
}
template <class E>
void EncodeElement(const E& e, std::uint8_t* p) {
  if constexpr (Integer<E>) {
    PutLe<E>(p, e);
  } else if constexpr (kIsText<E>) {
    std::memcpy(p, e.bytes.data(), E::kWidth);
  } else {
    EncodeImage(e, p);
  }
}

template <auto M>
void DecodeMember(const FieldInfo& f, const std::uint8_t* image, typename MemberOf<M>::Class& r) {
  using T = typename MemberOf<M>::Type;
  if constexpr (!Repeated<T>::kArray)
    DecodeElement(image + f.offset, r.*M);
  else
    for (std::size_t i = 0; i < Repeated<T>::kCount; ++i) DecodeElement(image + f.At(i), (r.*M)[i]);
}
template <auto M>
void EncodeMember(const FieldInfo& f, const typename MemberOf<M>::Class& r, std::uint8_t* image) {
  using T = typename MemberOf<M>::Type;
  if constexpr (!Repeated<T>::kArray)
    EncodeElement(r.*M, image + f.offset);
  else
    for (std::size_t i = 0; i < Repeated<T>::kCount; ++i) EncodeElement((r.*M)[i], image + f.At(i));
}

// Refuses (at compile time) a width that is not the member's.
constexpr void Require(bool holds, const char* what) {
  if (!holds) throw what;
}

}  // namespace detail

// One row of a table: what it says, and how its member is read and written.
template <class R>
struct Field {
  FieldInfo info;
  std::string_view id;
  void (*decode)(const FieldInfo&, const std::uint8_t*, R&) = nullptr;
  void (*encode)(const FieldInfo&, const R&, std::uint8_t*) = nullptr;

  // Values an element may take.
  constexpr Field In(std::int64_t min, std::int64_t max) const {
    detail::Require(info.kind == Kind::kUnsigned || info.kind == Kind::kSigned, "a range is for integers");
    Field f = *this;
    f.info.range_min = min;
    f.info.range_max = max;
    return f;
  }
  // Bytes from one element of a repeated field to the next.
  constexpr Field Every(std::size_t stride) const {
    detail::Require(stride >= info.width, "elements overlap");
    Field f = *this;
    f.info.stride = stride;
    return f;
  }
};

namespace detail {

// The row of member M: `width` bytes an element, contiguous unless Every
// says otherwise.
template <auto M>
constexpr auto RowOf(std::string_view name, std::size_t offset, std::size_t width, Kind kind) {
  using T = typename MemberOf<M>::Type;
  Field<typename MemberOf<M>::Class> f;
  f.info.name = name;
  f.info.offset = offset;
  f.info.width = width;
  f.info.kind = kind;
  f.info.count = Repeated<T>::kCount;
  f.info.stride = width;
  f.id = MemberId<M>();
  f.decode = &DecodeMember<M>;
  f.encode = &EncodeMember<M>;
  return f;
}
template <auto M>
using ElementOf = typename Repeated<typename MemberOf<M>::Type>::Element;

}  // namespace detail

// A field of integers (one, or a std::array of them) of `width` bytes each.
template <auto M>
constexpr auto Int(std::string_view name, std::size_t offset, std::size_t width) {
  using E = detail::ElementOf<M>;
  static_assert(detail::Integer<E>, "an integer field needs an integer member");
  detail::Require(width == sizeof(E), "width differs from the member's");
  auto f = detail::RowOf<M>(name, offset, width, std::is_signed_v<E> ? Kind::kSigned : Kind::kUnsigned);
  f.info.range_min = static_cast<std::int64_t>(std::numeric_limits<E>::min());
  f.info.range_max = sizeof(E) == 8 && std::is_unsigned_v<E>
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(std::numeric_limits<E>::max());
  return f;
}

// A text field (or a std::array of them) of `width` bytes, taking texts of at
// most `limit` bytes the way `code` says.
template <auto M>
constexpr auto Text(std::string_view name, std::size_t offset, std::size_t width, TextCode code,
                    std::size_t limit) {
  using E = detail::ElementOf<M>;
  static_assert(detail::kIsText<E>, "a text field needs a TextField member");
  detail::Require(width == E::kWidth, "width differs from the member's");
  detail::Require(limit <= width && code != TextCode::kNone, "a text's limit lies within its field");
  auto f = detail::RowOf<M>(name, offset, width, Kind::kText);
  f.info.range_max = static_cast<std::int64_t>(limit);
  f.info.text = code;
  return f;
}

// A record inside the record (or a std::array of them, each its own record
// with what its fields do not cover).
template <auto M>
constexpr auto Nested(std::string_view name, std::size_t offset, std::size_t width) {
  using E = detail::ElementOf<M>;
  static_assert(detail::RecordType<E>, "a nested field needs a record member");
  detail::Require(width == E::kSize, "width differs from the member's");
  return detail::RowOf<M>(name, offset, width, Kind::kRecord);
}

// The table of a record type R of `size` bytes: its fields in any order,
// checked to lie inside the record and apart from each other.
template <class R, class... F>
constexpr auto Table(F... fields) {
  std::array<Field<R>, sizeof...(F)> table{fields...};
  for (std::size_t i = 0; i < table.size(); ++i) {
    detail::Require(table[i].info.End() <= R::kSize, "a field lies past the record's end");
    for (std::size_t j = 0; j < table.size(); ++j) {
      if (i == j) continue;
      detail::Require(table[i].id != table[j].id, "a member has two fields");
      detail::Require(table[i].info.name != table[j].info.name, "two fields have one name");
      // Elements of repeated fields may interleave; none may share a byte.
      for (std::size_t a = 0; a < table[i].info.count; ++a)
        for (std::size_t b = 0; b < table[j].info.count; ++b) {
          const std::size_t s1 = table[i].info.At(a), e1 = s1 + table[i].info.width;
          const std::size_t s2 = table[j].info.At(b), e2 = s2 + table[j].info.width;
          detail::Require(e1 <= s2 || e2 <= s1, "two fields overlap");
        }
    }
  }
  return table;
}

// What the table of member M's record says of M (a member without a field
// does not compile).
template <auto M>
consteval const FieldInfo& InfoOf() {
  using R = typename detail::MemberOf<M>::Class;
  for (const Field<R>& f : Layout<R>::kFields)
    if (f.id == detail::MemberId<M>()) return f.info;
  throw "the member has no field";
}

namespace detail {

template <class R>
void DecodeImage(const std::uint8_t* bytes, R& r) {
  std::memcpy(r.image.data(), bytes, R::kSize);
  for (const Field<R>& f : Layout<R>::kFields) f.decode(f.info, bytes, r);
}
template <class R>
void EncodeImage(const R& r, std::uint8_t* bytes) {
  std::memcpy(bytes, r.image.data(), R::kSize);
  for (const Field<R>& f : Layout<R>::kFields) f.encode(f.info, r, bytes);
}

}  // namespace detail

// Reads a record from its image; false (and the record unchanged) when
// fewer than R::kSize bytes are given.
template <class R>
bool Decode(std::span<const std::uint8_t> bytes, R& r) {
  if (bytes.size() < R::kSize) return false;
  detail::DecodeImage(bytes.data(), r);
  return true;
}
template <class R>
R Decoded(std::span<const std::uint8_t> bytes) {
  R r{};
  Decode(bytes, r);
  return r;
}

// Writes the record's image with its fields over it; false (nothing
// written) when `out` has fewer than R::kSize bytes.
template <class R>
bool Encode(const R& r, std::span<std::uint8_t> out) {
  if (out.size() < R::kSize) return false;
  detail::EncodeImage(r, out.data());
  return true;
}
template <class R>
std::array<std::uint8_t, R::kSize> Encoded(const R& r) {
  std::array<std::uint8_t, R::kSize> out{};
  detail::EncodeImage(r, out.data());
  return out;
}

// Records are equal when they encode to the same bytes.
template <detail::RecordType R>
bool operator==(const R& a, const R& b) {
  return Encoded(a) == Encoded(b);
}

// Zeros over a record (its image and every field); records are plain bytes.
template <class R>
void Wipe(R& r) {
  static_assert(std::is_trivially_copyable_v<R>);
  explicit_bzero(static_cast<void*>(&r), sizeof r);
}
template <class R, std::size_t K>
void Wipe(std::array<R, K>& records) {
  for (R& r : records) Wipe(r);
}

}  // namespace palomer::devices::records
