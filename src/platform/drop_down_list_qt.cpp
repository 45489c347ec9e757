#include "platform/drop_down_list_qt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QProxyStyle>

namespace {
// Below the box rather than laid over it, so the opening release never
// lands on an entry and chooses it.
class ListBelowStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

// Watches the open list's frame: the first release after it shows, over
// the box, belongs to the opening click and is kept from closing it.
class OpeningRelease : public QObject {
public:
  explicit OpeningRelease(QComboBox& box) : QObject(&box), box_(box) {}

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
}  // namespace

void keepListOpenAfterClick(QComboBox& box) {
  // A proxy of the application's style, so the box looks as every other one.
  auto* style = new ListBelowStyle;
  style->setParent(&box);
  box.setStyle(style);
  // The list's frame holds the view; it receives the mouse while the list is open.
  if (QWidget* frame = box.view()->parentWidget()) frame->installEventFilter(new OpeningRelease(box));
}
