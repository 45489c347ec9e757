/*
 * Drives the dialog that asks for a frame delay in seconds, with real key and mouse events. Since
 * askDelay returns only when the dialog has closed, each test first leaves a callback with
 * whenModalShows, which then types and presses buttons. An accepted value comes back as a number,
 * and a cancelled or closed dialog gives an empty result. Input that can't be used brings a
 * warning and leaves the dialog open.
 */
#include "project/delay_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/recording_services.h"
#include "support_gui/modal_driver.h"

namespace {
// Types into the dialog's field and presses a button, as a person would.
void typeAndPress(QWidget* modal, const QString& text, bool ok) {
  auto* dialog = qobject_cast<DelayDialog*>(modal);
  ASSERT_TRUE(dialog);
  QTest::keyClicks(dialog->edit(), text);
  QTest::mouseClick(ok ? dialog->okButton() : dialog->cancelButton(), Qt::LeftButton);
}
}  // namespace

TEST(DelayDialog, LayoutAsTheWindowIsDrawn) {
  QWidget owner;
  DelayDialog dialog(&owner);
  EXPECT_EQ(dialog.windowTitle(), "设置帧延迟");
  EXPECT_EQ(dialog.size(), QSize(233, 69));
  EXPECT_EQ(dialog.edit()->geometry(), QRect(69, 19, 38, 20));
  EXPECT_EQ(dialog.edit()->maxLength(), 5);
  EXPECT_TRUE(dialog.edit()->alignment() & Qt::AlignRight);
  EXPECT_EQ(dialog.okButton()->geometry(), QRect(153, 9, 68, 21));
  EXPECT_EQ(dialog.cancelButton()->geometry(), QRect(153, 37, 68, 21));
  EXPECT_EQ(dialog.okButton()->text(), "确定");
  EXPECT_TRUE(dialog.okButton()->isDefault());
  EXPECT_EQ(dialog.cancelButton()->text(), "取消");
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"设置延迟：", "秒"}));
}

// All the bad inputs go into one dialog, one after the other, so each must leave it open and
// usable for the next.
TEST(DelayDialog, RefusedInputKeepsTheDialogOpenUntilAValueFits) {
  RecordingServices recorder;
  QWidget owner;
  struct Step {
    QString text;
    const char* message;
  };
  // Nothing or only blanks asks for a value, and everything else gets the range message. ".5" is
  // refused although 0.5 is in range, as a digit must come before the point, while "5." passes
  // further down. "60.01" and "1.2.3" are five characters long, so they reach the check uncut.
  std::vector<Step> steps = {{"", "请输入延迟，单位：秒"},      {"   ", "请输入延迟，单位：秒"},
                             {"abc", "要求 0.00 和 60.00 之间的数"}, {".5", "要求 0.00 和 60.00 之间的数"},
                             {"60.01", "要求 0.00 和 60.00 之间的数"}, {"1.2.3", "要求 0.00 和 60.00 之间的数"}};
  whenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<DelayDialog*>(modal);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->edit());
    for (const Step& step : steps) {
      dialog->edit()->clear();
      typeAndPress(dialog, step.text, true);
      ASSERT_FALSE(recorder.messages().empty());
      MessageRequest shown = recorder.messages().back();
      EXPECT_EQ(shown.text, step.message) << step.text.toStdString();
      EXPECT_EQ(shown.title, "提示");
      EXPECT_EQ(shown.icon, MessageIcon::Warning);
      EXPECT_TRUE(dialog->isVisible());
      // The focus has to return to the field after the warning, so that the user can type again at
      // once.
      EXPECT_EQ(QApplication::focusWidget(), dialog->edit());
    }
    dialog->edit()->clear();
    typeAndPress(dialog, "5.", true);
  });
  std::optional<float> seconds = askDelay(&owner);
  ASSERT_TRUE(seconds);
  EXPECT_FLOAT_EQ(*seconds, 5.0f);
  // One message for each refused input, and none for the accepted "5.".
  EXPECT_EQ(recorder.messages().size(), steps.size());
}

TEST(DelayDialog, ReusedEmptiedAndCancellable) {
  RecordingServices recorder;
  QWidget owner;
  whenModalShows([](QWidget* modal) { typeAndPress(modal, "0.35", true); });
  // An empty result becomes -1, which fails the comparison instead of reading a value that isn't
  // there.
  EXPECT_FLOAT_EQ(askDelay(&owner).value_or(-1), 0.35f);

  // The same dialog again, with its field emptied; "取消" gives nothing.
  whenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<DelayDialog*>(modal);
    EXPECT_TRUE(dialog->edit()->text().isEmpty());
    typeAndPress(modal, "2", false);
  });
  EXPECT_FALSE(askDelay(&owner));
  // Two calls have been made by now, yet the owner has one dialog: it is kept as a child and shown
  // again.
  EXPECT_EQ(owner.findChildren<DelayDialog*>().size(), 1);

  // Typing more than five characters keeps five; closing the window cancels.
  whenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<DelayDialog*>(modal);
    QTest::keyClicks(dialog->edit(), "60.000000");
    // Nine characters are typed, and those after the fifth are dropped. "60.00", the longest form
    // of the upper limit, just fits.
    EXPECT_EQ(dialog->edit()->text(), "60.00");
    dialog->close();
  });
  EXPECT_FALSE(askDelay(&owner));
  // Exactly 60 is still allowed; the range includes its upper end.
  whenModalShows([](QWidget* modal) { typeAndPress(modal, "60", true); });
  EXPECT_FLOAT_EQ(askDelay(&owner).value_or(-1), 60.0f);
  EXPECT_TRUE(recorder.messages().empty());
}
