// The frame list control: an icon view of FrameListModel with 82 x 82
// thumbnails, the delay label under each, the "文字" marker where a frame's
// caption sits and the transition label colour. It reports right clicks and
// clicks on the label of the only selected row.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

class FrameListView : public QListView {
  Q_OBJECT
public:
  explicit FrameListView(QWidget* parent = nullptr);

  // The icon rectangle of a row in viewport coordinates.
  QRect iconRect(const QModelIndex& index) const;

signals:
  void contextMenuAt(QPoint globalPosition);
  void labelClicked(int row, QPoint globalPosition);
  void emptyAreaDoubleClicked();
  void rowDoubleClicked(int row);

protected:
  // The list scrolls by whole columns: at either end, and at every step
  // between, the first column shown starts at the left edge.
  void updateGeometries() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Draws a row: the thumbnail, the label, and the caption marker on top.
class FrameItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
