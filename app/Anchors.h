#pragma once
// Keeps controls at their design distances from the edges their anchors
// name while their container is resized.
//
// Each child widget may carry a dynamic property "anchors": a comma list of
// left, top, right, bottom (the design file sets it). A control without it
// is anchored left and top. Anchored to both left and right, a control
// stretches with the container's width; to the right only, it moves with
// the right edge; likewise for top and bottom. Places are taken from the
// children's geometry when Capture runs, against the design size given.
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QWidget;

// Which edges a control keeps its distances to.
struct TAnchorSet {
  bool Left = true, Top = true, Right = false, Bottom = false;
};

// Parses "left,top,right" (spaces and case ignored); an empty text gives
// left and top; unknown words are ignored.
TAnchorSet ParseAnchors(const QString& text);

// The place of a control designed at `design` in a container designed at
// `designSize`, when the container is `size`.
QRect AnchoredRect(const QRect& design, TAnchorSet anchors, QSize designSize, QSize size);

class TAnchors : public QObject {
 public:
  // Watches `container` (not owned; it owns this object) and places its
  // direct child widgets on every resize.
  explicit TAnchors(QWidget* container);

  // Takes the children's current geometry as their design places in a
  // container of `designSize`. Call once, after the design was set up.
  void Capture(QSize designSize);
  // Places every captured child for the container's current size.
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TItem {
    QWidget* Widget;
    QRect Design;
    TAnchorSet Anchors;
  };
  QWidget* FContainer;
  QSize FDesignSize;
  std::vector<TItem> FItems;
};
