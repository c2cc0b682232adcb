// DlgLogQuery: the window in which the operator reads the operation log:
// the lines of log.txt written on one chosen day, optionally only those of
// one kind of event, newest first. It only reads the log. Modeless; the
// main window makes it on its log query command and it is destroyed when
// closed.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;

namespace palomer {
class OperatorContext;
}

class DlgLogQuery : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 259,
    kDatePicker = 1484,
    kKindList = 1413,
    kSearchButton = 1488,
    kResultList = 1489,
    kDateLabel = 2089,
    kKindLabel = 2090,
  };
  static constexpr int kColumnWidth = 190;

  explicit DlgLogQuery(palomer::OperatorContext& context, QWidget* parent = nullptr);

  // Command 1488: lists the lines of the chosen day and kind.
  void OnSearch();

  void SetDate(const QDate& day);
  void SetKind(int index);
  QComboBox* KindList() const { return kinds_; }
  QPushButton* SearchButton() const { return search_; }
  QTableWidget* ResultList() const { return list_; }
  int RowCount() const;
  // The text of column `column` of row `row`; empty outside the list.
  QString Text(int row, int column) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  palomer::OperatorContext& context_;
  QDateEdit* date_;
  QComboBox* kinds_;
  QPushButton* search_;
  QTableWidget* list_;
};
