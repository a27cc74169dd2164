/*
 * Draws complex driving terms as lines from the centre of a black window. ShowSelection stores the
 * selection, opens the window if needed and calls Collect, which reads the desk and fills vectors_
 * and colours_ as parallel lists; paintEvent only scales and draws these lists. The desk is held
 * by reference and must outlive the plot, and a change in it shows only after another
 * ShowSelection.
 */
#include "ui/sextupoles/chroma_vector_plot.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "nonlinear/sextupole_desk.h"
#include "ui/common/qt_text.h"

namespace zan {

// Counting from kTermH21000 gives the first of these terms the cycle colour 0.
std::uint32_t TermVectorColour(int term) { return FamilyCycleColour(term - kTermH21000); }

TSVectorPlot::TSVectorPlot(const SextupoleDesk& desk, QWidget* parent)
    : QWidget(parent, Qt::Window), desk_(desk) {
  setObjectName(QStringLiteral("TSVectorPlot"));
  setWindowTitle(QStringLiteral("Sextupoles"));
}

void TSVectorPlot::ShowSelection(int selection, int size) {
  selection_ = selection;
  // Hiding returns before size is used, so a caller may pass 0 for both.
  if (selection_ == 0) {
    vectors_.clear();
    hide();
    return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int half = screen != nullptr ? screen->availableGeometry().width() / 2 : 1000;
  // The inner max keeps the upper bound from falling below 200, as std::clamp requires. On a
  // screen 1920 wide the limit is 960, so a size of 1200 becomes 960.
  const int side = std::clamp(size, 200, std::max(200, half));
  setWindowTitle(selection_ == 1 ? QStringLiteral("First order drive terms") : ToQt(TrimmedTermName(selection_)));
  // Position and size are set only when the window is hidden, so a refresh leaves a window that
  // the user moved or resized where it is.
  if (!isVisible()) {
    move(10, 10);
    resize(side, side);
    show();
  }
  Collect();
  update();
}

void TSVectorPlot::Collect() {
  vectors_.clear();
  colours_.clear();
  const ChromModel& chrom = desk_.Chrom();
  if (selection_ == 1) {
    const std::vector<Cplx> totals = desk_.FirstOrderTotals();
    for (int t = kTermH21000; t <= desk_.LastFirstOrderTerm(); ++t) {
      vectors_.push_back(totals[static_cast<size_t>(t)]);
      colours_.push_back(TermVectorColour(t));
    }
    return;
  }
  const std::vector<Cplx> kicks = TermVectors(chrom, selection_);
  Cplx total = 0.0;
  for (size_t k = 0; k < kicks.size(); ++k) {
    vectors_.push_back(kicks[k]);
    colours_.push_back(chrom.families[static_cast<size_t>(chrom.kicks[k].family)].rgb);
    total += kicks[k];
  }
  // The total must stay the last entry, because paintEvent recognises it by its position.
  vectors_.push_back(total);
  colours_.push_back(0xFFFFFF);
}

void TSVectorPlot::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (vectors_.empty()) return;
  double largest = 0.0;
  for (const auto& v : vectors_) largest = std::max(largest, std::abs(v));
  const double half = 0.5 * std::min(width(), height());
  // The longest vector reaches 90 % of half the shorter side: for a side of 400 and a largest
  // modulus of 5 the scale is 0.9 * 200 / 5 = 36 pixels per unit. If all vectors are 0 the scale
  // is 0.
  const double scale = largest > 0.0 ? 0.9 * half / largest : 0.0;
  const QPointF origin(0.5 * width(), 0.5 * height());
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < vectors_.size(); ++i) {
    const bool total = selection_ >= 2 && i + 1 == vectors_.size();
    p.setPen(QPen(QColor(static_cast<QRgb>(colours_[i])), total ? 2 : 1));
    // Screen y grows downwards, so the imaginary part is negated to point up.
    const QPointF tip = origin + QPointF(scale * vectors_[i].real(), -scale * vectors_[i].imag());
    p.drawLine(origin, tip);
    if (total) {
      const double r = scale * std::abs(vectors_[i]);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(origin, r, r);
    }
  }
}

}  // namespace zan
