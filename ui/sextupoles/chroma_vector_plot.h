// TSVectorPlot ("Sextupoles"): the vectors of the first-order driving terms of the sextupole
// design on a black square. Selection 1 shows the sum of every first-order term from the
// families, each in its term colour; a selection t >= 2 shows term t kick point by kick point
// in the family colours with the total as a white line and a white circle of its modulus.
#pragma once

#include <QWidget>
#include <complex>
#include <cstdint>
#include <vector>

namespace zan {

class SextupoleDesk;

// Colour of first-order term t (2..9) in the vector plot and on its term line.
std::uint32_t TermVectorColour(int term);

class TSVectorPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TSVectorPlot(const SextupoleDesk& desk, QWidget* parent = nullptr);

  // Shows the selection (0 hides) and redraws; places the window at (10, 10) with the square
  // client side `size`, limited to [200, half the screen width].
  void ShowSelection(int selection, int size);
  int Selection() const { return selection_; }
  // The vectors drawn, from the origin (selection 1: one per term 2..; else one per kick point,
  // the total last).
  const std::vector<std::complex<double>>& Vectors() const { return vectors_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Collect();

  const SextupoleDesk& desk_;
  int selection_ = 0;
  std::vector<std::complex<double>> vectors_;
  std::vector<std::uint32_t> colours_;
};

}  // namespace zan
