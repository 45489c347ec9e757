#include "platform/drop_down_list_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QProxyStyle>

namespace {
const char* const WatchName = "openingReleaseWatch";

// Watches the open list's frame: the first release after it shows, over
// the box, belongs to the opening click and is kept from closing it.
class OpeningRelease : public QObject {
public:
  explicit OpeningRelease(QComboBox& box) : QObject(&box), box_(box) { setObjectName(WatchName); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show: armed_ = true; break;
      case QEvent::Hide:
      case QEvent::MouseButtonPress: armed_ = false; break;
      case QEvent::MouseButtonRelease: {
        if (!armed_) break;
        armed_ = false;
        const QPoint at = box_.mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (box_.rect().contains(at)) return true;
        break;
      }
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QComboBox& box_;
  bool armed_ = false;
};

void watchOpeningRelease(QComboBox& box) {
  // A box is polished again when its style or font changes: one watch is enough.
  if (box.findChild<QObject*>(WatchName, Qt::FindDirectChildrenOnly)) return;
  // The list's frame holds the view; it receives the mouse while the list is open.
  if (QWidget* frame = box.view()->parentWidget()) frame->installEventFilter(new OpeningRelease(box));
}

// The application's own style, with every list below its box rather than
// laid over it, so the opening release never lands on an entry and chooses
// it. Each box gets its watch as it is polished, before it is first shown.
class ListBelowStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }

  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QComboBox*>(widget)) watchOpeningRelease(*box);
  }
  using QProxyStyle::polish;
};
}  // namespace

void keepEveryListOpenAfterClick() {
  // A proxy of the style the application would have chosen, so the boxes
  // look as before; the application owns it.
  QApplication::setStyle(new ListBelowStyle);
}
