/*
 * Builds the logo settings group on a bare parent widget and drives it with mouse clicks and keys.
 * The effects are read in two places: the output settings reached through the EditorContext, and
 * the command ids collected by the runCommand hook. The checks form one sequence, with the check
 * box off, on and off again, so the later steps start from the state the earlier ones left.
 */
#include "ui/logo_group_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/command_ids.h"

TEST(LogoGroup, CheckBoxPositionAndButtons) {
  StartupRecord record;
  EditorContext context(record);
  std::vector<int> commands;
  PanelHooks hooks;
  hooks.runCommand = [&](int id) { commands.push_back(id); };
  // Declared after the record, context and hooks, so it is destroyed before them and takes the
  // group, its child, along while they still exist.
  QWidget parent;
  auto* group = new LogoGroupWindow(&parent, 285, context, hooks);
  parent.show();
  EXPECT_EQ(group->geometry(), QRect(1, 285, 972, 62));
  EXPECT_EQ(group->checkBox()->text(), "加图标");
  EXPECT_EQ(group->positionList()->geometry(), QRect(49, 24, 80, 21));
  EXPECT_EQ(group->positionList()->currentText(), "右侧上方");
  EXPECT_EQ(group->pathField()->geometry(), QRect(179, 24, 656, 20));
  EXPECT_TRUE(group->pathField()->isReadOnly());
  EXPECT_EQ(group->chooseButton()->geometry(), QRect(847, 23, 77, 23));
  EXPECT_EQ(group->chooseButton()->text(), "选择...");
  EXPECT_EQ(group->helpButton()->geometry(), QRect(935, 23, 26, 23));
  QStringList labels;
  for (QLabel* label : group->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"位置：", "图标："}));
  EXPECT_EQ(context.output().logoPosition, 2);
  EXPECT_FALSE(context.output().logoEnabled);
  for (QWidget* control : std::initializer_list<QWidget*>{group->positionList(), group->pathField(),
                                                          group->chooseButton(), group->helpButton()})
    EXPECT_FALSE(control->isEnabled());

  // (6, 8) is in the check box's own coordinates, near the left edge where the tick square is
  // drawn, not at its centre.
  QTest::mouseClick(group->checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(context.output().logoEnabled);
  for (QWidget* control : std::initializer_list<QWidget*>{group->positionList(), group->pathField(),
                                                          group->chooseButton(), group->helpButton()})
    EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(group->pathField()->palette().color(QPalette::Base), QColor(Qt::white));
  // The list starts at position 2, so one step down gives 3; the key works because the check box
  // has just enabled the list.
  QTest::keyClick(group->positionList(), Qt::Key_Down);
  EXPECT_EQ(context.output().logoPosition, 3);
  QTest::mouseClick(group->chooseButton(), Qt::LeftButton);
  QTest::mouseClick(group->helpButton(), Qt::LeftButton);
  EXPECT_EQ(commands, (std::vector<int>{cmd::LogoChoose, cmd::LogoHelp}));

  QTest::mouseClick(group->checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(context.output().logoEnabled);
  EXPECT_FALSE(group->chooseButton()->isEnabled());
}
