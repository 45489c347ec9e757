// The GIF output group ("动态图输出设置"): size, loop count, colours, colour
// uniformity and transparency dithering write the output settings; the two
// "?" buttons explain colours and uniformity; "生成gif动态图" runs the export.
#pragma once

#include <QGroupBox>
#include <QSize>
#include <functional>
#include <optional>

#include "common/translation.h"
#include "ui/editor_context.h"
#include "ui/panel_hooks.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class GroupCaption;

class OutputGroupWindow : public QGroupBox {
  Q_OBJECT
public:
  OutputGroupWindow(QWidget* parent, int top, EditorContext& context, PanelHooks hooks);

  // The custom size dialog ("自定义..."): the confirmed size, or nullopt when
  // cancelled. Without one the entry is treated as cancelled.
  std::function<std::optional<QSize>()> askCustomSize;

  // The dither list is usable only while the background is transparent.
  void refreshDitherList();

  QComboBox* sizeList() const { return size_; }
  QComboBox* loopList() const { return loop_; }
  QComboBox* colourList() const { return colours_; }
  QComboBox* uniformityList() const { return uniformity_; }
  QComboBox* ditherList() const { return dither_; }
  QPushButton* coloursHelp() const { return coloursHelp_; }
  QPushButton* uniformityHelp() const { return uniformityHelp_; }
  QPushButton* exportButton() const { return export_; }
  // "不超过 … MB": the GIF's size target, on the frame's top line above the
  // export button, where it moves none of the group's controls.
  QCheckBox* maxSizeCheck() const { return maxSizeOn_; }
  QDoubleSpinBox* maxSizeField() const { return maxSize_; }
  // Where "动态图输出设置" (the title) is drawn: on the frame's top line.
  QRect captionRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void sizeChosen(int entry);
  void showSize(int entry);
  void placeSizeTarget();

  EditorContext& context_;
  PanelHooks hooks_;
  QGroupBox* frame_ = nullptr;
  QWidget* panel_ = nullptr;
  GroupCaption* caption_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* loop_ = nullptr;
  QComboBox* colours_ = nullptr;
  QComboBox* uniformity_ = nullptr;
  QComboBox* dither_ = nullptr;
  QPushButton* coloursHelp_ = nullptr;
  QPushButton* uniformityHelp_ = nullptr;
  QPushButton* export_ = nullptr;
  QWidget* sizeTarget_ = nullptr;
  QCheckBox* maxSizeOn_ = nullptr;
  QDoubleSpinBox* maxSize_ = nullptr;
};

namespace output_help {
inline const char* const Colours =
    N_("颜色 - 多：画质好，生成的文件大，例如：512色。\n\n颜色 - 少：画质差，生成的文件小，例如：2色。\n\n\n"
    "颜色 - 默认：画质最好，生成的文件最大。");
inline const char* const Uniformity =
    N_("提示：[色彩均匀]选项仅在动态图色彩较丰富的情况下使用。\n\n\n当生成的gif动态图明显失真时，可通过[色彩均匀]"
    "选项，优化图片的画质。\n\n\n色彩均匀度 - 高：画质好，生成的文件大，例如：100%\n\n色彩均匀度 - 低：画质差，"
    "生成的文件小，例如： 10%\n\n\n画质优先，推荐选项：60% - 100%\n\n压缩优先，推荐选项：10% -  40%");
}  // namespace output_help
