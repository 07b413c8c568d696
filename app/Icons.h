#pragma once
// Every picture the window shows, drawn by this code with QPainter: the
// program's eye in its open and closed states (window icon, tray images),
// and the 16 x 16 glyphs of the push buttons.
#include <QIcon>
#include <QImage>

// The program's eye, `size` x `size` pixels on a transparent ground: an
// almond with a blue iris when `open`, a closed lid with lashes otherwise.
QImage EyeImage(int size, bool open);

// The window and application icon: the open eye at 16, 24, 32, 48 and 64.
QIcon ProgramIcon();

// The tray's 16 x 16 images (ImageList1): 0 eyes open, 1 eyes closed.
// Other indexes give the closed eye.
QIcon TrayImage(int index);

// The tray icon's own 32 x 32 picture, shown until the first animation.
QIcon TrayPicture();

// The push buttons' 16 x 16 glyphs.
enum class TGlyph { Start, About, Hide, Close };
QIcon ButtonGlyph(TGlyph glyph);
