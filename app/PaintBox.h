#pragma once
// A paint area that draws nothing itself: every paint event is handed to
// OnPaint, which paints with a QPainter on this widget. Opaque: the widget's
// background is not painted under it, so a paint that draws nothing leaves
// what the area showed.
#include <QWidget>
#include <functional>

class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* parent = nullptr);

  // Runs inside paintEvent (a QPainter may be opened on this widget);
  // nothing happens while unset.
  std::function<void()> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
