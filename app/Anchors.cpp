/*
 * Parses each child's "anchors" property into edge flags and moves or stretches the children when
 * their container is resized. Capture records each direct child's geometry and anchors against a
 * design size. TAnchors filters the container's events, and every resize after Capture re-places
 * the recorded children from their design rectangles. Resizes before Capture leave the children
 * alone.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

TAnchorSet ParseAnchors(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  // Starts with no edges so that only the named ones count. A text of only unknown words gives no
  // edges, which AnchorAxis treats like left and top.
  TAnchorSet set{false, false, false, false};
  for (const QString& word : text.split(u',', Qt::SkipEmptyParts)) {
    const QString edge = word.trimmed().toLower();
    if (edge == u"left") set.Left = true;
    if (edge == u"top") set.Top = true;
    if (edge == u"right") set.Right = true;
    if (edge == u"bottom") set.Bottom = true;
  }
  return set;
}

namespace {

// One axis: position and length for a growth of `delta` pixels. A control
// anchored to neither edge keeps its position (as one anchored to the first).
void AnchorAxis(bool first, bool second, int delta, int& pos, int& length) {
  if (first && second) {
    length += delta;
  } else if (second) {
    pos += delta;
  }
}

}  // namespace

QRect AnchoredRect(const QRect& design, TAnchorSet anchors, QSize designSize, QSize size) {
  int x = design.x(), w = design.width(), y = design.y(), h = design.height();
  // Example: design width 400, container 500, so the delta is 100. A control at x 300, width 80,
  // anchored right only moves to x 400; anchored left and right it stays at x 300 and widens to
  // 180.
  AnchorAxis(anchors.Left, anchors.Right, size.width() - designSize.width(), x, w);
  AnchorAxis(anchors.Top, anchors.Bottom, size.height() - designSize.height(), y, h);
  // A stretched control whose container shrank below the design gets a zero size, not a negative
  // one: width 80 with a delta of -100 gives 0.
  return QRect(x, y, qMax(0, w), qMax(0, h));
}

TAnchors::TAnchors(QWidget* container) : QObject(container), FContainer(container) {
  FContainer->installEventFilter(this);
}

void TAnchors::Capture(QSize designSize) {
  FItems.clear();
  FDesignSize = designSize;
  // A snapshot: only direct children present now are placed later, and widgets added afterwards
  // are not.
  for (QWidget* child : FContainer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const TAnchorSet anchors = ParseAnchors(child->property("anchors").toString());
    FItems.push_back({child, child->geometry(), anchors});
  }
}

void TAnchors::Apply() {
  const QSize size = FContainer->size();
  for (const TItem& item : FItems)
    item.Widget->setGeometry(AnchoredRect(item.Design, item.Anchors, FDesignSize, size));
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event) {
  // Returning the base result lets the container still receive its resize.
  if (watched == FContainer && event->type() == QEvent::Resize && !FItems.empty()) Apply();
  return QObject::eventFilter(watched, event);
}
