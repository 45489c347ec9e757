// The info window "信息 - F2": a log of the files an operation could not
// use. Text is only appended; it shows itself when something arrives and F2
// shows or hides it. Closing only hides it.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class InfoWindow : public QWidget {
  Q_OBJECT
public:
  explicit InfoWindow(QWidget* owner);

  // Appends the text and an empty line, scrolls to it and shows the window.
  void appendInfo(const QString& text);
  void toggle();
  QString text() const;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  QPlainTextEdit* log_ = nullptr;
};
