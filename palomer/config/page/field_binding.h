// FieldBinding: a page's controls bound to the fields of a typed device
// record (devices/records). Show puts a record's fields into the controls;
// Take puts the controls' values into a record and refuses (false) at the
// first value its field does not take, as the field's table row says:
//   - a list selects item value - first (none when no item stands for the
//     value); a list without a selection keeps the field's value;
//   - a number edit shows the decimal value and takes decimal digits only,
//     no more digits than the range's top has, within the field's range;
//   - a text edit shows the field's text and takes a typed text as the
//     field's text encoding says (too long: refused, or cut);
//   - a check box is checked for 1 (any value but 0 with `any_set`) and
//     gives 1 or 0.
// A page adds bindings of its own kind with Custom.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/records/field_text.h"
#include "devices/records/record_codec.h"

namespace palomer::config {

namespace records = palomer::devices::records;

// The decimal value of digits-only text of at most `max_digits` digits
// within min..max; nothing otherwise.
std::optional<std::int64_t> DecimalIn(const QString& text, std::int64_t min, std::int64_t max);
// The text of a text field, as people read it.
template <std::size_t W>
QString TextOf(const records::TextField<W>& field) {
  return QString::fromStdString(records::ShownText(field));
}
// A typed text into a text field as its table row says; false (the field
// unchanged) when the field refuses it.
template <std::size_t W>
bool TakeText(const QString& typed, const records::FieldInfo& info, records::TextField<W>* field) {
  std::optional<std::string> bytes = records::FieldBytes(typed.toStdString(), info);
  if (!bytes) return false;
  field->Assign(*bytes);
  explicit_bzero(bytes->data(), bytes->size());
  return true;
}

template <class R>
class FieldBinding {
 public:
  using Show = std::function<void(const R&)>;
  using Take = std::function<bool(R&)>;

  void ShowIn(const R& record) const {
    for (const Binding& b : bindings_)
      if (b.show) b.show(record);
  }
  bool TakeInto(R& record) const {
    for (const Binding& b : bindings_)
      if (b.take && !b.take(record)) return false;
    return true;
  }

  void Custom(Show show, Take take) { bindings_.push_back({std::move(show), std::move(take)}); }

  // Member M (an element of it when M is an array) as a list's selection.
  template <auto M>
  void List(QComboBox* list, std::size_t element = 0) {
    constexpr const records::FieldInfo& info = records::InfoOf<M>();
    const std::int64_t first = info.range_min;
    Custom(
        [list, element, first](const R& r) {
          const auto value = static_cast<std::int64_t>(Element<M>(r, element)) - first;
          list->setCurrentIndex(value >= 0 && value < list->count() ? static_cast<int>(value) : -1);
        },
        [list, element, first](R& r) {
          if (list->currentIndex() >= 0) Set<M>(r, element, list->currentIndex() + first);
          return true;
        });
  }

  // Member M as a decimal number in an edit.
  template <auto M>
  void Number(QLineEdit* edit, std::size_t element = 0) {
    constexpr const records::FieldInfo& info = records::InfoOf<M>();
    Custom([edit, element](const R& r) { edit->setText(QString::number(Element<M>(r, element))); },
           [edit, element](R& r) {
             const std::optional<std::int64_t> v = DecimalIn(edit->text(), info.range_min, info.range_max);
             if (!v) return false;
             Set<M>(r, element, *v);
             return true;
           });
  }

  // Text member M (an element of it when M is an array) in an edit.
  template <auto M>
  void Text(QLineEdit* edit, std::size_t element = 0) {
    constexpr const records::FieldInfo& info = records::InfoOf<M>();
    Custom([edit, element](const R& r) { edit->setText(TextOf(Element<M>(r, element))); },
           [edit, element](R& r) { return TakeText(edit->text(), info, &ElementRef<M>(r, element)); });
  }

  // Member M as a check box: checked for 1 (for any value but 0 with
  // `any_set`); gives 1 or 0.
  template <auto M>
  void Check(QCheckBox* box, bool any_set = false, std::size_t element = 0) {
    Custom(
        [box, element, any_set](const R& r) {
          const auto v = Element<M>(r, element);
          box->setChecked(any_set ? v != 0 : v == 1);
        },
        [box, element](R& r) {
          Set<M>(r, element, box->isChecked() ? 1 : 0);
          return true;
        });
  }

  // The element of member M (M itself unless it is an array).
  template <auto M>
  static const auto& Element(const R& r, std::size_t element) {
    if constexpr (kArray<M>)
      return (r.*M)[element < (r.*M).size() ? element : 0];
    else
      return r.*M;
  }
  template <auto M>
  static auto& ElementRef(R& r, std::size_t element) {
    if constexpr (kArray<M>)
      return (r.*M)[element < (r.*M).size() ? element : 0];
    else
      return r.*M;
  }

 private:
  struct Binding {
    Show show;
    Take take;
  };
  template <auto M>
  static constexpr bool kArray =
      records::detail::Repeated<typename records::detail::MemberOf<M>::Type>::kArray;
  template <auto M>
  static void Set(R& r, std::size_t element, std::int64_t value) {
    auto& v = ElementRef<M>(r, element);
    v = static_cast<std::remove_reference_t<decltype(v)>>(value);
  }

  std::vector<Binding> bindings_;
};

}  // namespace palomer::config
