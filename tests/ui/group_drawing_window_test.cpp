// How the settings groups are drawn: the output group's caption sits on its
// frame as the other two groups' check boxes do, and the size presets line
// up in columns.
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <gtest/gtest.h>

#include "render/output_panel.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/caption_group_window.h"
#include "ui/fixed_pitch_list_qt.h"
#include "ui/logo_group_window.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"
#include "ui/panels_window.h"

namespace {
// The first row, from the top, in which the group's picture differs from
// its background at column x (left of every control): where its frame's top
// line is drawn.
int frameTop(QWidget* group, int x) {
  QPixmap picture(group->size());
  picture.fill(group->palette().color(QPalette::Window));
  group->render(&picture);
  const QImage image = picture.toImage();
  const QRgb background = image.pixel(x, image.height() / 2);
  for (int y = 0; y < image.height() / 2; ++y)
    if (image.pixel(x, y) != background) return y;
  return -1;
}

// The columns in which anything is drawn, from `from` to `to` (exclusive).
std::vector<int> inkedColumns(const QImage& image, int from, int to) {
  std::vector<int> columns;
  const QRgb background = image.pixel(0, 0);
  for (int x = from; x < to && x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(x, y) != background) {
        columns.push_back(x);
        break;
      }
  return columns;
}

QImage drawn(const QString& text, const QFont& font) {
  QImage image(240, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  drawFixedPitch(painter, image.rect(), text);
  return image;
}
}  // namespace

TEST(GroupDrawing, OutputCaptionSitsOnItsFrameLikeTheOtherGroups) {
  WindowFixture f;
  OutputGroupWindow* output = outputGroup(*f.window);
  CaptionGroupWindow* caption = captionGroup(*f.window);
  LogoGroupWindow* logo = logoGroup(*f.window);
  EXPECT_EQ(output->title(), "动态图输出设置");
  EXPECT_EQ(output->captionRect().topLeft(), caption->checkBox()->geometry().topLeft());
  EXPECT_EQ(output->captionRect().height(), caption->checkBox()->height());
  // Left of the captions the three frames start on the same row, in the
  // style the desktop gives (Fusion) as in the plain one.
  for (const char* name : {"Fusion", "Windows"}) {
    std::unique_ptr<QStyle> style(QStyleFactory::create(name));
    if (!style) continue;
    for (QWidget* group : {static_cast<QWidget*>(caption), static_cast<QWidget*>(logo), static_cast<QWidget*>(output)}) {
      group->setStyle(style.get());
      for (QWidget* child : group->findChildren<QWidget*>()) child->setStyle(style.get());
    }
    const int top = frameTop(caption, 4);
    ASSERT_GE(top, 0) << name;
    EXPECT_EQ(frameTop(logo, 4), top) << name;
    EXPECT_EQ(frameTop(output, 4), top) << name;
    for (QWidget* group : {static_cast<QWidget*>(caption), static_cast<QWidget*>(logo), static_cast<QWidget*>(output)}) {
      group->setStyle(nullptr);
      for (QWidget* child : group->findChildren<QWidget*>()) child->setStyle(nullptr);
    }
  }
  saveScreenshot(*f.window, "main_window_groups");
}

TEST(GroupDrawing, SizePresetsLineUpInColumns) {
  WindowFixture f;
  QComboBox* list = outputGroup(*f.window)->sizeList();
  ASSERT_NE(dynamic_cast<FixedPitchComboBox*>(list), nullptr);
  EXPECT_NE(dynamic_cast<FixedPitchItemDelegate*>(list->itemDelegate()), nullptr);
  // The entries keep their texts.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(list->itemText(i + 1).toStdString(), output_lists::SizePresets[i]);
  // Drawn in the list's font, "(", "x" and ")" of every preset fall in the
  // same columns, whatever the digits and the ratio before them.
  const QFont font = list->font();
  const int cell = fixedPitchCell(QFontMetrics(font));
  ASSERT_GT(cell, 0);
  const QImage first = drawn(QString::fromUtf8(output_lists::SizePresets[0]), font);
  for (int i = 1; i < 13; ++i) {
    const QImage preset = drawn(QString::fromUtf8(output_lists::SizePresets[i]), font);
    for (int at : {6, 12, 17})  // the cells of "(", "x" and ")"
      EXPECT_EQ(inkedColumns(preset, at * cell, (at + 1) * cell), inkedColumns(first, at * cell, (at + 1) * cell))
          << output_lists::SizePresets[i] << " cell " << at;
  }
  EXPECT_EQ(fixedPitchCells(QString::fromUtf8(output_lists::SizePresets[5])), 18);
  EXPECT_EQ(fixedPitchCells(QStringLiteral("以第1张图片尺寸为准")), 19);
  list->showPopup();
  QApplication::processEvents();
  if (QWidget* popup = list->view()->window()) saveScreenshot(*popup, "size_list_open");
  list->hidePopup();
}
