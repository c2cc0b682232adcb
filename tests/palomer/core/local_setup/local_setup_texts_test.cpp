// Every text of the local setup window fits its control in each of the four
// languages: labels, buttons and LED buttons, drop-down items, list headers
// and the record schedule's day and hour headers. A picture of every page
// in every language is kept for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "../gui/tree_fixture.h"
#include "base_services/lang_texts.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_tree_base.h"
#include "core/local_setup/dlg_local_setup.h"
#include "core/local_setup/rec_schedule_page.h"
#include "local_setup_fixture.h"
#include "ui/caption_fit.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"
#include "ui/ui_texts.h"

namespace palomer::test {
namespace {

// The operator reads the texts of one language file.
class LanguageOperator : public FakeOperator {
 public:
  LanguageOperator(int language, const std::string& data)
      : FakeOperator("Admin", 0x3FF, data), texts_(PALOMER_LANG_DIR, language) {}
  QString GetLangText(std::string_view key) const override { return QString::fromStdString(texts_.Get(key)); }
  const LangTexts& Texts() const { return texts_; }

 private:
  LangTexts texts_;
};

// The smallest pixel size a caption may be drawn at to fit its control.
constexpr int kSmallestReadable = 11;

// The controls of `page` whose text does not fit, or fits only in a font
// too small to read, one line each.
std::vector<std::string> CutTexts(QWidget& page) {
  std::vector<std::string> cut;
  auto note = [&](const QWidget& w, const QString& text, int need, int room) {
    if (need > room)
      cut.push_back(w.objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                    std::to_string(need) + ", has " + std::to_string(room));
  };
  // A caption drawn smaller to fit stays readable.
  auto readable = [&](const QWidget& w, const QString& text) {
    const int size = QFontInfo(w.font()).pixelSize();
    if (size < kSmallestReadable)
      cut.push_back(w.objectName().toStdString() + " \"" + text.toStdString() + "\" drawn at " +
                    std::to_string(size) + " pixels");
  };
  for (QLabel* label : page.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&page) || label->text().isEmpty()) continue;
    note(*label, label->text(), label->fontMetrics().horizontalAdvance(label->text()),
         ui::CaptionRoom(*label));
    readable(*label, label->text());
  }
  for (QPushButton* button : page.findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(&page) || button->text().isEmpty()) continue;
    note(*button, button->text(), button->fontMetrics().horizontalAdvance(button->text()),
         ui::CaptionRoom(*button));
    readable(*button, button->text());
  }
  for (CLedButton* led : page.findChildren<CLedButton*>()) {
    // The caption is drawn beside the LED, on one line within the height.
    note(*led, led->text(), led->WidthForCaption(), led->width());
  }
  for (QComboBox* combo : page.findChildren<QComboBox*>()) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const int room = combo->style()
                         ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                         .width();
    for (int i = 0; i < combo->count(); ++i)
      note(*combo, combo->itemText(i), combo->fontMetrics().horizontalAdvance(combo->itemText(i)), room);
  }
  for (QHeaderView* header : page.findChildren<QHeaderView*>()) {
    if (!header->isVisibleTo(&page)) continue;
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int s = 0; s < header->count(); ++s) {
      const QString text = header->model()->headerData(s, header->orientation()).toString();
      note(*header, text, header->fontMetrics().horizontalAdvance(text) + margin, header->sectionSize(s));
    }
  }
  for (CGridCtrl* grid : page.findChildren<CGridCtrl*>()) {
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c) {
        const QString text = grid->GetItemText(r, c);
        if (text.isEmpty()) continue;
        const QSize need = grid->CellTextRoom(r, c);
        note(*grid, text, need.width(), grid->columnWidth(c));
        note(*grid, text + " (height)", need.height(), grid->rowHeight(r));
      }
  }
  return cut;
}

class LocalSetupTextsTest : public LocalSetupTest {};

TEST_F(LocalSetupTextsTest, EveryTextFitsItsControlInEveryLanguage) {
  TreeFixtureLists(&directory_.lists);
  struct Language {
    int index;
    const char* name;
  };
  const Language languages[] = {{kLangEnglish, "english"},
                                {kLangSimpleChinese, "simple_chinese"},
                                {kLangTraditionalChinese, "traditional_chinese"},
                                {kLangRussian, "russian"}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    LanguageOperator op(language.index, data_);
    ui::SetTextLookup([&op](const QString& key) { return op.GetLangText(key.toStdString()); });
    {
      CDlgLocalSetup dlg(op, directory_, host_);
      ASSERT_EQ(dlg.Tabs()->count(), 4);
      // The schedule page shows a channel, as an operator sees it at work.
      if (auto* rec = dlg.FindPage<CDlgLocalSetup_Rec>())
        rec->Tree()->setCurrentItem(rec->Tree()->FindItem(kItemChannel, 100));
      dlg.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
      for (int i = 0; i < dlg.Tabs()->count(); ++i) {
        dlg.Tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        QWidget* page = dlg.Tabs()->widget(i);
        SCOPED_TRACE(dlg.Tabs()->tabText(i).toStdString());
        EXPECT_EQ(CutTexts(*page), std::vector<std::string>{});
        KeepPicture(dlg, QStringLiteral("%1_tab%2").arg(QString::fromLatin1(language.name)).arg(i));
      }
      dlg.Tabs()->setCurrentIndex(0);
    }
    ui::SetTextLookup(nullptr);
  }
}

}  // namespace
}  // namespace palomer::test
