// The input fields of the device management dialogs and their texts: name
// fields bounded by the bytes of the record field they end in, port fields
// read with a range check, and copying between fixed record fields and
// the fields of a dialog.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <optional>

class QLabel;
class QWidget;

namespace palomer {

// The background of the device management dialogs, RGB(98, 96, 141).
void ApplyDeviceDialogLook(QWidget* dialog);
// A label drawn in white on the dialog's colour.
QLabel* WhiteLabel(const QString& text, QWidget* parent);

// A text field that takes at most `max_chars` characters and `max_bytes`
// bytes of UTF-8 (the room of the record field behind it), so that what
// the operator sees is what is stored.
class BoundedTextEdit : public QLineEdit {
  Q_OBJECT

 public:
  BoundedTextEdit(int max_chars, int max_bytes, QWidget* parent = nullptr);
};

// A port field: digits only. Port() reads it with the range check 0 to
// 65535 (nullopt outside or when empty).
class PortEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit PortEdit(QWidget* parent = nullptr);
  void SetPort(int port) { setText(QString::number(port)); }
  std::optional<int> Port() const;
};

// Reads a port field for a dialog's confirmation: when it is out of range
// the operator is told which field and its range ("<label>: 0 to 65535",
// the label's text key `label_key`) and the field gets the focus.
std::optional<int> ReadPortOrComplain(QWidget* dialog, const PortEdit* edit, const char* label_key);

// A NUL-terminated record field as text (UTF-8 when valid, else GBK).
QString FieldText(const char* field, std::size_t size);
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}
// Writes text into a record field: cut to size - 1 bytes, never inside a
// UTF-8 character, and zero-filled behind.
void SetFieldText(char* field, std::size_t size, const QString& text);
template <std::size_t N>
void SetFieldText(char (&field)[N], const QString& text) {
  SetFieldText(field, N, text);
}

// Whether `name` can name a file inside a folder: no path separator, no
// control character, not "." or "..". An empty name is allowed (the caller
// adds its extension).
bool IsSafeFileName(const QString& name);

}  // namespace palomer
