/*
 * Shows a green-on-black log in a tool window that is hidden, not destroyed, when the user closes
 * it, so its text survives until the owner goes.
 */
#include "ui/info_window.h"

#include "common/translation.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

InfoWindow::InfoWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setWindowTitle(QString::fromUtf8(tx("信息 - F2")));
  setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
  resize(530, 168);
  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("infoLog"));
  log_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #00ff00; background: #000000; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(log_);
}

void InfoWindow::appendInfo(const QString& text) {
  QString entry = text;
  entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // insertPlainText() writes at the cursor, which a click may have moved into older text, so the
  // cursor goes to the end first.
  log_->moveCursor(QTextCursor::End);
  log_->insertPlainText(entry + QStringLiteral("\n\n"));
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  if (isHidden()) show();
}

void InfoWindow::toggle() { setVisible(isHidden()); }

QString InfoWindow::text() const { return log_->toPlainText(); }

void InfoWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt's own close handling; hiding is all that happens.
  event->ignore();
  hide();
}
