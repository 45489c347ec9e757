/*
 * Mirrors a FrameList into rows_ and pixmaps_, and answers the view's queries from those copies
 * alone. The constructor fills the rows and registers the model as observer; after that each list
 * callback is carried out on the model's own thread, re-reads the entries it needs, updates rows_
 * with the notifications Qt expects and then emits rowsChangedByFrameList. Rows refer to pictures
 * by index, so pixmaps_ has to stay in the store's order.
 */
#include "ui/frame_list_model_qt.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include "common/text.h"

namespace {
// The transition rows' label colour, 0xD09342 in 0x00BBGGRR order.
const QColor TransitionLabelColour(0x42, 0x93, 0xD0);

bool hasVisibleCaption(const FrameEntry& entry) {
  return entry.frameText->enabled && !trim(entry.frameText->caption).empty();
}
}  // namespace

FrameListModel::FrameListModel(FrameList& frames, const ThumbnailStore& thumbnails,
                               QObject* parent)
    : QAbstractListModel(parent), frames_(frames), thumbnails_(thumbnails) {
  for (int i = 0; i < frames_.count(); ++i) rows_.push_back(rowFor(i));
  // Registered once the rows are filled, so the first reported change meets a complete copy.
  frames_.setObserver(this);
}

// Uses the list a last time, so the FrameList has to outlive the model.
FrameListModel::~FrameListModel() { frames_.setObserver(nullptr); }

int FrameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FrameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return row.label;
    case Qt::DecorationRole: return thumbnail(row.thumbnailIndex);
    case Qt::ForegroundRole:
      if (row.transition) return TransitionLabelColour;
      return {};
    case TransitionRole: return row.transition;
    // The global switch is combined here and not stored in the rows, so toggling it needs a
    // repaint but no new read of the list.
    case CaptionShownRole: return captionsOn_ && row.captionShown;
    case CaptionPositionRole: return row.captionPosition;
    default: return {};
  }
}

void FrameListModel::setCaptionsOn(bool on) {
  if (captionsOn_ == on) return;
  captionsOn_ = on;
  if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

// Reads the FrameList directly, so call it only where the list cannot change meanwhile. An index
// without an entry gives the default row: no label and thumbnail -1, which thumbnail() turns into
// a null pixmap.
FrameListModel::Row FrameListModel::rowFor(int index) const {
  Row row;
  const FrameEntry* entry = frames_.at(index);
  if (!entry) return row;
  row.label = QString::fromStdString(entry->delayText);
  row.thumbnailIndex = entry->thumbnailIndex;
  row.transition = entry->isTransition != 0;
  row.captionShown = hasVisibleCaption(*entry);
  row.captionPosition = static_cast<int>(entry->frameText->position);
  row.delay = entry->delay;
  return row;
}

float FrameListModel::totalDelay() const {
  float total = 0;
  for (const Row& row : rows_) total += static_cast<float>(row.delay);
  return total;
}

QPixmap FrameListModel::thumbnail(int index) const {
  if (index < 0 || index >= static_cast<int>(pixmaps_.size())) return {};
  return pixmaps_[static_cast<size_t>(index)];
}

void FrameListModel::onUiThread(const std::function<void()>& apply) {
  // A blocking call queued to the current thread would wait for itself forever, so the work runs
  // directly here.
  if (QThread::currentThread() == thread()) {
    apply();
    return;
  }
  // Blocking also keeps the callers' locals alive, which their lambdas capture by reference.
  QMetaObject::invokeMethod(this, apply, Qt::BlockingQueuedConnection);
}

void FrameListModel::takeNewThumbnails() {
  // Continues where the last copy ended: with 3 pixmaps and 5 stored images it takes images 3 and
  // 4. Positions already copied are not read again.
  for (size_t i = pixmaps_.size(); i < thumbnails_.images.size(); ++i) {
    const Thumbnail& image = thumbnails_.images[i];
    // This QImage only borrows the store's bytes; copy() makes an image that owns its pixels.
    QImage picture(image.rgba.data(), image.width, image.height, image.width * 4,
                   QImage::Format_RGBA8888);
    pixmaps_.push_back(QPixmap::fromImage(picture.copy()));
  }
}

void FrameListModel::framesInserted(int index, int count) {
  onUiThread([&] {
    // New thumbnails arrive with new rows; copy them while the adder waits.
    takeNewThumbnails();
    // Qt expects the last row inclusive: 3 rows at index 2 are announced as 2 to 4.
    beginInsertRows(QModelIndex(), index, index + count - 1);
    std::vector<Row> added;
    for (int i = index; i < index + count; ++i) added.push_back(rowFor(i));
    rows_.insert(rows_.begin() + index, added.begin(), added.end());
    endInsertRows();
    emit rowsChangedByFrameList();
  });
}

void FrameListModel::framesRemoved(int index, int count) {
  onUiThread([&] {
    beginRemoveRows(QModelIndex(), index, index + count - 1);
    rows_.erase(rows_.begin() + index, rows_.begin() + index + count);
    endRemoveRows();
    emit rowsChangedByFrameList();
  });
}

void FrameListModel::framesChanged(int first, int last) {
  onUiThread([&] {
    if (first < 0 || last < first) return;
    takeNewThumbnails();  // a cropped frame comes with a new picture
    last = std::min(last, rowCount() - 1);
    for (int i = first; i <= last; ++i) rows_[static_cast<size_t>(i)] = rowFor(i);
    emit dataChanged(index(first), index(last));
    emit rowsChangedByFrameList();
  });
}

void FrameListModel::framesReset() {
  onUiThread([&] {
    takeNewThumbnails();  // an undo may bring back pictures of removed rows
    beginResetModel();
    rows_.clear();
    for (int i = 0; i < frames_.count(); ++i) rows_.push_back(rowFor(i));
    endResetModel();
    emit rowsChangedByFrameList();
  });
}

// Has to accompany the emptying of the store. With 5 old pixmaps left and 2 new images stored,
// takeNewThumbnails() would start at 5, copy nothing and leave the old pictures showing.
void FrameListModel::clearThumbnails() { pixmaps_.clear(); }
