// The custom size and margin dialogs driven as a person would: typing into
// the fields, clicking the boxes and buttons.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/margin_dialog.h"
#include "app/settings.h"
#include "net/margin_rule.h"
#include "net/update_check.h"
#include "net/vendor.h"
#include "platform/registry.h"
#include "project/frame_list.h"
#include "render/custom_size_dialog.h"
#include "render/output_settings.h"
#include "support/image_fixtures.h"
#include "support/local_http_server.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"
#include "support_gui/screenshots.h"

namespace {

// Qt reports a widget as focused only while its window is active, so the focus checks in these
// tests need this wait.
void showActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Goes through key events, so the field's input limits apply and textEdited is emitted, which
// setText would not do. The Backspace matters when the text is empty: keyClicks then sends
// nothing, and the old content would stay.
void type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

class CustomSizeDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
  }
  // Writes the same path each time, so a dialog that is already prepared has to be prepared again
  // to pick up the new size.
  void firstFrame(int width, int height) {
    const std::string path = folder + "/first.png";
    ASSERT_TRUE(runConvert("-size " + std::to_string(width) + "x" + std::to_string(height) +
                           " xc:blue " + path));
    frames.clear();
    frames.append(makeFrameEntry(path, 0.2));
  }
  std::string lastMessage() const {
    auto texts = recorder.messageTexts();
    return texts.empty() ? "" : texts.back();
  }

  RecordingServices recorder;
  std::string folder;
  FrameList frames;
  // Declared last, so it is destroyed first, while the recorder and the frame list still exist.
  CustomSizeDialog dialog{nullptr};
};

}  // namespace

TEST_F(CustomSizeDialogTest, LockFollowsTheFirstFrame) {
  firstFrame(400, 300);
  dialog.prepare(frames);
  showActive(dialog);
  EXPECT_TRUE(dialog.lockBox()->isEnabled());
  EXPECT_TRUE(dialog.lockBox()->isChecked());
  EXPECT_TRUE(dialog.widthField()->hasFocus());
  type(dialog.widthField(), "200");
  EXPECT_EQ(dialog.heightField()->text(), "150");
  // The field typed into last leads: a height of 100 at 400x300 gives a width of 133.3, shown as
  // 133.
  type(dialog.heightField(), "100");
  EXPECT_EQ(dialog.widthField()->text(), "133");
  saveScreenshot(dialog, "custom_size_dialog");

  firstFrame(3, 2);
  // Preparing again empties both fields and takes the new 3x2 ratio, so a width of 5 gives 3.3,
  // shown as 3.
  dialog.prepare(frames);
  EXPECT_TRUE(dialog.widthField()->text().isEmpty());
  EXPECT_TRUE(dialog.heightField()->text().isEmpty());
  for (auto [width, height] : {std::pair{"5", "3"}, std::pair{"3", "2"}}) {
    type(dialog.widthField(), width);
    EXPECT_EQ(dialog.heightField()->text(), height) << width;
  }
  // Unchecked, the fields are independent.
  dialog.lockBox()->click();
  EXPECT_FALSE(dialog.lockBox()->isChecked());
  type(dialog.widthField(), "100");
  // The 2 is left over from the last locked pair, 3 and 2.
  EXPECT_EQ(dialog.heightField()->text(), "2");
  // Checking empties both and puts the focus on the width.
  dialog.heightField()->setFocus();
  // The focus was put on the height first, so finding it on the width afterwards shows that the
  // click moved it.
  dialog.lockBox()->click();
  EXPECT_TRUE(dialog.widthField()->text().isEmpty());
  EXPECT_TRUE(dialog.heightField()->text().isEmpty());
  EXPECT_TRUE(dialog.widthField()->hasFocus());
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(CustomSizeDialogTest, EmptyListOrUnreadableFirstFrameHasNoLock) {
  dialog.prepare(frames);
  EXPECT_FALSE(dialog.lockBox()->isEnabled());
  EXPECT_FALSE(dialog.lockBox()->isChecked());
  frames.append(makeFrameEntry(folder + "/gone.png", 0.2));
  dialog.prepare(frames);
  EXPECT_FALSE(dialog.lockBox()->isEnabled());
  // Exactly one message after two calls: an empty list disables the lock silently, and only the
  // unreadable file is reported.
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "无法读取第1张图片的尺寸信息，请检查第1张图片文件是否存在。");
  EXPECT_EQ(recorder.messages()[0].title, "提示");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Warning);
  showActive(dialog);
  type(dialog.widthField(), "640");
  EXPECT_TRUE(dialog.heightField()->text().isEmpty());
}

TEST_F(CustomSizeDialogTest, OkRefusesWithTheMessageAndFocus) {
  // The frame list is empty, so there is no lock and typing a height leaves the width just typed
  // alone.
  dialog.prepare(frames);
  showActive(dialog);
  struct Case {
    const char* width;
    const char* height;
    const char* message;
    bool heightFocused;
  };
  for (const Case& c : {Case{"", "", "请输入宽度", false}, Case{"100", "", "请输入高度", true},
                        Case{"15", "100", "宽度必须在 16 - 1920 之间", false},
                        Case{"1921", "1081", "宽度必须在 16 - 1920 之间", false},
                        Case{"1920", "1081", "高度必须在 16 - 1080 之间", true}}) {
    type(dialog.widthField(), c.width);
    type(dialog.heightField(), c.height);
    dialog.okButton()->click();
    EXPECT_EQ(lastMessage(), c.message);
    // A refusal keeps the dialog open, with the focus on the field to correct.
    EXPECT_TRUE(dialog.isVisible()) << c.message;
    EXPECT_EQ(dialog.heightField()->hasFocus(), c.heightFocused) << c.message;
    EXPECT_EQ(dialog.widthField()->hasFocus(), !c.heightFocused) << c.message;
  }
  // Only digits go in, at most four.
  type(dialog.widthField(), "12a345");
  EXPECT_EQ(dialog.widthField()->text(), "1234");
  type(dialog.widthField(), "1920");
  type(dialog.heightField(), "1080");
  dialog.okButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.result().accepted);
  EXPECT_EQ(dialog.result().width, 1920);
  EXPECT_EQ(dialog.result().height, 1080);
}

TEST_F(CustomSizeDialogTest, AskRunsModallyAndReportsCancel) {
  firstFrame(640, 360);
  // askCustomSize blocks until its dialog closes, so the answer is queued beforehand. The timer
  // fires inside the dialog's own event loop and finds the dialog there as the active modal
  // widget.
  auto answer = [](bool ok) {
    QTimer::singleShot(0, [ok] {
      auto* shown = qobject_cast<CustomSizeDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      QTest::keyClicks(shown->widthField(), "320");
      (ok ? shown->okButton() : shown->cancelButton())->click();
    });
  };
  answer(true);
  CustomSizeResult accepted = askCustomSize(nullptr, frames);
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(accepted.width, 320);
  // Filled in by the lock: 320 * 360 / 640 = 180.
  EXPECT_EQ(accepted.height, 180);
  answer(false);
  EXPECT_FALSE(askCustomSize(nullptr, frames).accepted);
}

namespace {

class MarginDialogTest : public ::testing::Test {
protected:
  // Drops the result of the read. A test that a value does not exist has to check that result
  // itself, as the cancel test does.
  uint32_t stored(const char* name) {
    uint32_t value = 0;
    readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, &value);
    return value;
  }
  IsolatedUser user;
  RecordingServices recorder;
  OutputSettings output;
  // The dialog writes to the output given to prepare when OK is clicked, so output is declared
  // before it and outlives it.
  MarginDialog dialog{nullptr};
};

}  // namespace

TEST_F(MarginDialogTest, ShowsTheMarginsAndSavesAcceptedOnes) {
  dialog.prepare(output);
  showActive(dialog);
  EXPECT_TRUE(dialog.field(0)->hasFocus());
  // Fields run centre bottom, left, right, top, bottom, in the same order as the texts given to
  // checkMarginFields.
  const char* shown[] = {"15.00", "6.00", "6.00", "6.00", "6.00"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.field(i)->text(), shown[i]) << i;
  saveScreenshot(dialog, "margin_dialog");
  type(dialog.field(1), "0.001");
  type(dialog.field(3), "12.5");
  dialog.okButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(recorder.messages().empty());
  // 12.5 percent is held as 0.125 plus the 0.000001 added to each converted margin, and stored as
  // 1250.
  EXPECT_FLOAT_EQ(output.textMarginTop, 0.125001f);
  EXPECT_EQ(stored(settings_names::MarginTop), 1250u);
  EXPECT_EQ(stored(settings_names::MarginLeft), 0u);
  EXPECT_EQ(stored(settings_names::MarginCenterBottom), 1500u);
  dialog.prepare(output);
  // The field is filled from the saved fraction with two decimals, not from the text typed before.
  EXPECT_EQ(dialog.field(3)->text(), "12.50");
}

TEST_F(MarginDialogTest, DefaultsThenCancelChangesNothing) {
  output.textMarginLeft = 0.10001f;
  dialog.prepare(output);
  showActive(dialog);
  EXPECT_EQ(dialog.field(1)->text(), "10.00");
  // Only fills in the fields; the margins themselves change on OK, so the cancel below leaves
  // 0.10001.
  dialog.defaultsButton()->click();
  EXPECT_EQ(dialog.field(0)->text(), "15.00");
  EXPECT_EQ(dialog.field(1)->text(), "6.00");
  dialog.cancelButton()->click();
  EXPECT_FLOAT_EQ(output.textMarginLeft, 0.10001f);
  uint32_t value = 7;
  // The read must fail: a cancelled dialog writes nothing, not even the old value.
  EXPECT_FALSE(readRegistryDword(RegistryRoot::CurrentUser, SettingsKey,
                                 settings_names::MarginLeft, &value));
}

// "全部使用默认值" offers the defaults the update check took from the vendor's
// server, and the built-in ones while the server has given none.
TEST_F(MarginDialogTest, DefaultsAreThoseTheUpdateCheckStored) {
  struct Case {
    const char* name;
    const char* answer;  // the server's margin fields; null: no server
    std::vector<QString> offered;
  } cases[] = {
      {"no server", nullptr, {"15.00", "6.00", "6.00", "6.00", "6.00"}},
      {"server defaults", "0.1^0.05^0.04^0.03^0.02", {"10.00", "5.00", "4.00", "3.00", "2.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defaults are shared by the whole process, so each case starts from the built-in ones,
    // and the last line of the test puts those back for later tests.
    knownDefaultMargins() = CaptionMargins{};
    // Fields are separated by carets. After "false" the 17 carets put the first margin at field
    // 17, counted from 0, and the five margins follow as fractions, so 0.05 is offered as 5.00.
    std::string body = std::string("false") + std::string(17, '^') + (c.answer ? c.answer : "");
    // The body is captured by copy, and the handler goes on answering requests on a connection
    // until a read or a send fails.
    LocalHttpServer server([body](ServerConnection& connection) {
      while (connection.readRequest())
        if (!connection.send(LocalHttpServer::response(
                "HTTP/1.1 200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body)))
          return;
    });
    setVendorUrl(c.answer ? server.url("") : "");
    // The user's own left margin: the update leaves it, the defaults button does not.
    output.textMarginLeft = 0.12001f;
    checkForUpdate(output);
    setVendorUrl("");
    dialog.prepare(output);
    showActive(dialog);
    // Still the user's own 12 percent: the check replaces the defaults on offer, not the margins
    // in use.
    EXPECT_EQ(dialog.field(1)->text(), "12.00");
    dialog.defaultsButton()->click();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.field(i)->text(), c.offered[i]) << i;
    dialog.okButton()->click();
    // OK applies the offered default, 5 percent from the server or the built-in 6, each with
    // 0.000001 added.
    EXPECT_FLOAT_EQ(output.textMarginLeft, c.answer ? 0.050001f : 0.060001f);
    EXPECT_EQ(server.requests().size(), c.answer ? 1u : 0u);
  }
  knownDefaultMargins() = CaptionMargins{};
}

TEST_F(MarginDialogTest, RefusalsNameTheFieldAndFocusIt) {
  dialog.prepare(output);
  showActive(dialog);
  struct Case {
    int field;
    const char* text;
    const char* message;
  };
  for (const Case& c : {
           Case{0, "", "请输入【加文字】 位置：【中间下方】的【下边距】"},
           Case{2, "x", "输入的【右边距】有误！\n\n请输入一个数值, 支持小数。"},
           Case{4, "50", "输入的【下边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
           Case{1, "-1", "输入的【左边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
       }) {
    // Restores all five fields, so each case has just one bad value and no earlier one can be
    // reported instead.
    dialog.prepare(output);
    type(dialog.field(c.field), c.text);
    // Moves the focus to a different field first; otherwise the check below would pass without the
    // refusal moving it.
    dialog.field(0 == c.field ? 1 : 0)->setFocus();
    dialog.okButton()->click();
    ASSERT_FALSE(recorder.messages().empty());
    EXPECT_EQ(recorder.messages().back().text, c.message);
    EXPECT_EQ(recorder.messages().back().title, "提示");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.field(c.field)->hasFocus()) << c.message;
  }
  // The 50 typed for this margin was refused and never reached the output.
  EXPECT_FLOAT_EQ(output.textMarginBottom, 0.06001f);
  // At most five characters a field.
  type(dialog.field(0), "123456789");
  EXPECT_EQ(dialog.field(0)->text(), "12345");
}
