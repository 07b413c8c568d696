#pragma once
// The picture of the About and splash window: a stylised eye under a dark
// brow, with a dark band along the bottom for the texts, on pure yellow.
#include <QColor>
#include <QImage>

// The picture's size, which is also the window's.
constexpr int kSplashWidth = 619;
constexpr int kSplashHeight = 561;

// The background colour: pure yellow. Wherever the picture shows it, the
// window is see-through.
inline QColor SplashKeyColour() { return QColor(255, 255, 0); }

// Draws the picture: 619 x 561, 24-bit colour (QImage::Format_RGB888). The
// subject's outline is drawn without antialiasing, so no pixel between the
// subject and the yellow is a blend of the two; every place where a text of
// the window lies is covered by the subject. Same picture on every call.
QImage DrawSplashPicture();
