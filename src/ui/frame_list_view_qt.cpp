/*
 * Lays the frames out in fixed cells that fill columns from top to bottom, and turns mouse events
 * into signals for its owner. The view keeps its horizontal scroll bar on whole columns through
 * updateGeometries() and the valueChanged handler, which both count in GridWidth. The delegate
 * lets Qt draw thumbnail and label and then paints the caption marker from the model's caption
 * roles. Both classes take the icon's place from iconRectIn(), so click tests and marker agree.
 */
#include "ui/frame_list_view_qt.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "common/translation.h"
#include "project/status_texts.h"
#include "project/thumbnail.h"
#include "ui/frame_list_model_qt.h"

namespace {
constexpr int GridWidth = 90;
constexpr int GridHeight = 106;  // the thumbnail and one line of label
constexpr int MarkerWidth = 28;
constexpr int MarkerHeight = 16;

// Centred across the cell and 2 pixels below its top: in a 90 wide cell an 82 wide icon starts at
// x 4.
QRect iconRectIn(const QRect& itemRect) {
  return QRect(itemRect.x() + (itemRect.width() - ThumbnailSize) / 2, itemRect.y() + 2,
               ThumbnailSize, ThumbnailSize);
}
}  // namespace

FrameListView::FrameListView(QWidget* parent) : QListView(parent) {
  setViewMode(QListView::IconMode);
  // Columns fill downwards and wrap to the right, so the list grows sideways and needs just the
  // horizontal bar.
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setIconSize(QSize(ThumbnailSize, ThumbnailSize));
  setGridSize(QSize(GridWidth, GridHeight));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::StyledPanel);
  setItemDelegate(new FrameItemDelegate(this));
  // The selection stays visible while another control has the focus.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colours);
  // Rounded up: a row scrolled into view at the right edge stays in view.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // A value of 100 becomes (100 + 89) / 90 * 90 = 180. Setting it calls this handler again, now
    // with a multiple of the column width, and the second call changes nothing.
    const int column = (value + GridWidth - 1) / GridWidth * GridWidth;
    if (column != value) horizontalScrollBar()->setValue(std::min(column, horizontalScrollBar()->maximum()));
  });
}

void FrameListView::updateGeometries() {
  // The base class sets the range and steps itself, so it runs first and the values below replace
  // its own.
  QListView::updateGeometries();
  QScrollBar* bar = horizontalScrollBar();
  // Rounded up so the last column can still start at the left edge: a maximum of 200 gives 3
  // columns and becomes 270.
  const int columns = (bar->maximum() + GridWidth - 1) / GridWidth;
  bar->setSingleStep(GridWidth);
  // A page is the number of whole columns that fit, and at least one, so paging still moves in a
  // very narrow view.
  bar->setPageStep(std::max(1, viewport()->width() / GridWidth) * GridWidth);
  bar->setMaximum(columns * GridWidth);
}

QRect FrameListView::iconRect(const QModelIndex& index) const {
  return iconRectIn(visualRect(index));
}

void FrameListView::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(event->globalPos());
}

void FrameListView::mouseReleaseEvent(QMouseEvent* event) {
  // The base class settles the selection first; the count below depends on it.
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (selectionModel()->selectedIndexes().size() != 1) return;
  QModelIndex index = indexAt(event->position().toPoint());
  // What remains of a cell outside its icon counts as the label; empty space and the picture
  // itself do not.
  if (!index.isValid() || iconRect(index).contains(event->position().toPoint())) return;
  emit labelClicked(index.row(), event->globalPosition().toPoint());
}

void FrameListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListView::mouseDoubleClickEvent(event);
  // With nothing selected a double click adds pictures; otherwise it opens
  // the selected frame's file.
  if (selectionModel()->selectedIndexes().isEmpty()) {
    emit emptyAreaDoubleClicked();
    return;
  }
  // Looked up before the base handler runs, while the selection is read again after it, as that
  // handler may change it. A double click beside the rows falls back to the first selected index.
  QModelIndex index = indexAt(event->position().toPoint());
  QListView::mouseDoubleClickEvent(event);
  QModelIndexList selected = selectionModel()->selectedIndexes();
  if (!selected.isEmpty()) emit rowDoubleClicked(index.isValid() ? index.row() : selected.first().row());
}

void FrameItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  item.decorationSize = QSize(ThumbnailSize, ThumbnailSize);
  item.decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
  // The standard drawing comes first, or the thumbnail would cover the marker.
  QStyledItemDelegate::paint(painter, item, index);
  if (!index.data(FrameListModel::CaptionShownRole).toBool()) return;

  QRect icon = iconRectIn(option.rect);
  // QRect::right() and bottom() name the last pixel inside, hence the + 1: for a 90 wide cell at
  // 0, 0 the icon's edges are passed as 86 and 84.
  CaptionWindowPlace place = captionWindowPosition(
      static_cast<unsigned>(index.data(FrameListModel::CaptionPositionRole).toInt()),
      option.rect.x(), option.rect.y(), icon.right() + 1, icon.bottom() + 1 - option.rect.y(), 0);
  QRect marker(place.x, place.y, MarkerWidth, MarkerHeight);
  // The painter is shared with the other rows, so the pen change has to be undone.
  painter->save();
  painter->fillRect(marker, Qt::black);
  painter->setPen(Qt::white);
  painter->drawText(marker, Qt::AlignCenter, QString::fromUtf8(tx("文字")));
  painter->restore();
}

QSize FrameItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(GridWidth, GridHeight);
}
