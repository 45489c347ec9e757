// The notice of the caption-less maximised mode: says that Esc leaves it,
// shows for two seconds, then fades out in nine steps.
#pragma once

#include <QWidget>

class QTimer;

class CaptionNoticeWindow : public QWidget {
  Q_OBJECT
public:
  CaptionNoticeWindow();
  void showNotice();   // centred on the screen, fading starts after 2000 ms
  void hideNotice();
  bool showing() const { return isVisible(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void fadeStep();
  QTimer* timer_;
  int step_ = 0;
};
