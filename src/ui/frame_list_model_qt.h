// The frame list's rows as a Qt model over the FrameList. It keeps its own
// copy of what each row shows, taken when the FrameList reports a change, so
// the view never reads the FrameList while a worker thread adds frames; a
// change reported from another thread is applied on the user-interface
// thread while the worker waits, so row i always shows entry i.
#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <vector>

#include "project/frame_list.h"
#include "project/thumbnail.h"

class FrameListModel : public QAbstractListModel, public FrameListObserver {
  Q_OBJECT
public:
  enum Roles {
    TransitionRole = Qt::UserRole + 1,  // bool
    CaptionShownRole,                   // bool: caption on with a non-blank text
    CaptionPositionRole,                // int 0..5
  };

  FrameListModel(FrameList& frames, const ThumbnailStore& thumbnails, QObject* parent = nullptr);
  ~FrameListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Whether the caption markers are drawn ("加文字" checked).
  void setCaptionsOn(bool on);
  // The thumbnail store was emptied (all frames removed).
  void clearThumbnails();
  bool captionsOn() const { return captionsOn_; }
  // The rows' delays summed in order in single precision, as the animation
  // length counts them.
  float totalDelay() const;

  void framesInserted(int index, int count) override;
  void framesRemoved(int index, int count) override;
  void framesChanged(int first, int last) override;
  void framesReset() override;

signals:
  // Any change of rows, after the model applied it.
  void rowsChangedByFrameList();

private:
  struct Row {
    QString label;
    int thumbnailIndex = -1;
    bool transition = false;
    bool captionShown = false;
    int captionPosition = 4;
    double delay = 0;
  };
  Row rowFor(int index) const;
  QPixmap thumbnail(int index) const;
  // Runs `apply` on the user-interface thread, waiting for it when called
  // from another thread.
  void onUiThread(const std::function<void()>& apply);
  // Copies the thumbnails the store got since the last time.
  void takeNewThumbnails();

  FrameList& frames_;
  const ThumbnailStore& thumbnails_;
  std::vector<Row> rows_;
  mutable std::vector<QPixmap> pixmaps_;  // made from the store on first use
  bool captionsOn_ = false;
};
