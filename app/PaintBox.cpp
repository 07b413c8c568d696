/*
 * Marks the widget opaque and forwards each paint event to OnPaint when set.
 */
#include "PaintBox.h"

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  (void)event;
  if (OnPaint) OnPaint();
}
