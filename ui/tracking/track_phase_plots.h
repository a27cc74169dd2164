// The drawings of the phase-space window on its figures: phase-plane frames with acceptance
// ellipses, turn points, spectra with their lines, and the tune shifts with amplitude.
#pragma once

#include "plot/base/colour.h"
#include "plot/qt/figure.h"
#include "tracking/spectrum/adts_scan.h"
#include "tracking/core/tracking_setup.h"
#include "tracking/spectrum/tune_spectrum.h"

namespace zan {

inline constexpr Rgb kDarkBlue{0, 0, 128};
inline constexpr Rgb kGrey{128, 128, 128};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRedColour{255, 0, 0};

// The frame of plane 0 (x) or 1 (y) spanning the acceptance a [m rad] about the closed orbit,
// with the acceptance ellipse in dark blue.
void DrawPhaseFrame(TFigure& figure, int plane, const TrackPointValues& tp, double acceptance);

// The ellipse gamma u^2 + 2 alpha u u' + beta u'^2 = a about the closed orbit [mm, mrad].
void DrawInvariantEllipse(VPlot& plot, int plane, const TrackPointValues& tp, double a, Rgb colour);

// One turn's point of the plane [mm, mrad].
void DrawTurnPoint(TFigure& figure, int plane, const Vector5& particle);

// The spectrum of the plane: bins above the threshold, the folded linear tune, the filter
// level and the used peaks with their markers. Nothing when 10 times the largest amplitude is
// not above the threshold.
void DrawSpectrum(TFigure& figure, int plane, const TuneSpectrum& spectrum, int n,
                  double threshold, double relativeFilter, double linearTune);

// The tune shifts with amplitude in mode 0 (amplitude), 1 (pinger) or 2 (position): dQx in the
// left figure, dQy in the right one.
void DrawAdts(TFigure& left, TFigure& right, const AdtsResult& result, int mode);

}  // namespace zan
