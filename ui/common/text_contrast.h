// Text colours that can be read: the contrast ratio of WCAG 2.x (relative luminance of the
// sRGB colours, (L1 + 0.05) / (L2 + 0.05), 1 … 21), and text colours chosen to reach the
// ratio of level AA for normal text, 4.5, on their background. Element kinds keep their
// colours: a kind's colour used as text is darkened (or lightened on a dark background)
// only as far as needed, so that its hue still tells the kind.
#pragma once

#include <QColor>

namespace zan {

inline constexpr double kReadableContrast = 4.5;

double ContrastRatio(const QColor& a, const QColor& b);

// Black or white, whichever contrasts more with `background`.
QColor TextColourOn(const QColor& background);

// `colour` itself when it reaches `minimum` on `background`, else the nearest shade of it
// towards black (or white, on a dark background) that does.
QColor ReadableTextColour(const QColor& colour, const QColor& background, double minimum = kReadableContrast);

}  // namespace zan
