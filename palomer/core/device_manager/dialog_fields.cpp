/*
 * Gives the device management dialogs their common look, their limited input fields, and the
 * conversion between fixed char fields of a record and QString. Length and digits are enforced by
 * validators while the operator types; the port range is tested only when the value is read. Text
 * comes out of a record through FieldText and goes back through SetFieldText, which counts UTF-8
 * bytes as the name field's validator does.
 */
#include "core/device_manager/dialog_fields.h"

#include <QLabel>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <cstring>
#include <string>

#include "ini/text_codec.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"
#include "ui/ui_texts.h"

namespace palomer {
namespace {

// Refuses an edit that would take the text beyond a number of UTF-8 bytes.
class Utf8ByteValidator : public QValidator {
 public:
  Utf8ByteValidator(int max_bytes, QObject* parent) : QValidator(parent), max_bytes_(max_bytes) {}
  State validate(QString& input, int&) const override {
    // Answering Invalid, not Intermediate, makes QLineEdit refuse the keystroke at once instead of
    // holding an overlong text.
    return input.toUtf8().size() <= max_bytes_ ? Acceptable : Invalid;
  }

 private:
  int max_bytes_;
};

}  // namespace

void ApplyDeviceDialogLook(QWidget* dialog) {
  QPalette p = dialog->palette();
  p.setColor(QPalette::Window, ui::kLabelBackground);
  dialog->setPalette(p);
  dialog->setAutoFillBackground(true);
}

QLabel* WhiteLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  return label;
}

BoundedTextEdit::BoundedTextEdit(int max_chars, int max_bytes, QWidget* parent) : QLineEdit(parent) {
  setMaxLength(max_chars);
  setValidator(new Utf8ByteValidator(max_bytes, this));
}

PortEdit::PortEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(10);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

std::optional<int> PortEdit::Port() const {
  bool ok = false;
  // Empty text fails to convert, so it gives nullopt and not port 0. The ten digits the field
  // takes can exceed an int (9999999999), but they fit qlonglong, so the range check sees the true
  // value.
  const qlonglong value = text().toLongLong(&ok);
  if (!ok || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> ReadPortOrComplain(QWidget* dialog, const PortEdit* edit, const char* label_key) {
  const auto port = edit->Port();
  if (!port) {
    // Without a label key no field can be named, so the general invalid-parameter text is shown.
    const QString text = label_key ? ui::UiText(QString::fromLatin1(label_key)) + QStringLiteral(": ") +
                                         ui::UiText(QStringLiteral("IDS_PORT_RANGE_ANY"))
                                   : ui::UiText(QStringLiteral("IDS_INVALIDPARA"));
    ui::MessageBox(dialog, text, ui::UiText(QStringLiteral("IDS_TIP")), ui::kMbOk, ui::kIconInformation);
    const_cast<PortEdit*>(edit)->setFocus();
  }
  return port;
}

QString FieldText(const char* field, std::size_t size) {
  // strnlen stops at `size`, so a field filled to its last byte without a NUL is not read past its
  // end.
  const std::string bytes(field, strnlen(field, size));
  return QString::fromStdString(platform::ini::DecodeText(bytes));
}

void SetFieldText(char* field, std::size_t size, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // One byte is held back for the NUL: a field of 32 takes at most 31 bytes, fewer when the cut
  // would split a character.
  const std::size_t n = platform::ini::Utf8CutLength(view, size - 1);
  // Clearing the whole field first supplies the NUL and leaves nothing of a longer old text behind
  // the new one.
  std::memset(field, 0, size);
  std::memcpy(field, view.data(), n);
}

bool IsSafeFileName(const QString& name) {
  if (name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace palomer
