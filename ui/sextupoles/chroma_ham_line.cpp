/*
 * Builds a row of widgets for one design term and keeps its display in step with what the owner
 * passes in. Clicks and edits leave as WeightRequested or TargetRequested without touching
 * weight_; the accepted weight comes back through Show, which stores it as the base for the next
 * click. SetActive and SetTint each store their part and then call ApplyBackground, which derives
 * the background from both, so they may come in either order.
 */
#include "ui/sextupoles/chroma_ham_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "core/text/format.h"
#include "nonlinear/chrom_terms.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/numeric_label.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {

constexpr std::uint32_t kOrange = 0xFFCC00;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr double kMaxWeight = 9.9;

bool Chromatic(int t) {
  return t == kTermChromX || t == kTermChromY || t == kTermChrom2X || t == kTermChrom2Y || t == kTermChrom3X ||
         t == kTermChrom3Y;
}

// The QRgb constructor of QColor ignores the alpha byte, so a plain 0xRRGGBB comes out opaque.
QColor ToColor(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)); }

}  // namespace

// The bar: black panel, the bar drawn over it in XOR mode, 1.05 of the width for a ratio
// above 1.
class TermBar : public QWidget {
 public:
  TermBar(std::uint32_t colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setObjectName(QStringLiteral("PanBar"));
    setMinimumWidth(60);
  }
  // A ratio of 1.3 is stored as 1.05, and Ratio reports that limited value; 0.4 stays 0.4.
  void SetRatio(double ratio) {
    ratio_ = ratio > 1.0 ? 1.05 : ratio;
    update();
  }
  double Ratio() const { return ratio_; }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // XOR over the black just filled leaves the bar colour itself.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int w = static_cast<int>(std::lround(ratio_ * width()));
    // At a width of 200 pixels a ratio of 0.25 draws 50, and 1.05 gives 210, which is cut to 200.
    p.fillRect(0, 2, std::min(w, width()), height() - 4, ToColor(colour_));
  }

 private:
  std::uint32_t colour_;
  double ratio_ = 0.0;
};

TCHam::TCHam(MessageBoxes& boxes, int term, QWidget* parent) : QWidget(parent), term_(term) {
  setObjectName(QStringLiteral("ch_%1").arg(term));
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(3);
  target_ = new NumericEdit(boxes, [](double v) { return FormatFixed(v, 15, 2); }, this);
  target_->setObjectName(QStringLiteral("EdTarg"));
  target_->setFixedWidth(52);
  const bool real = kChromTerms[static_cast<size_t>(term)].kind == ChromTermKind::kReal;
  QSizePolicy keep = target_->sizePolicy();
  // The target is hidden for terms that are not real but still takes its width, so the columns of
  // all lines stay aligned.
  keep.setRetainSizeWhenHidden(true);
  target_->setSizePolicy(keep);
  target_->setVisible(real);
  row->addWidget(target_);
  value_ = new NumericLabel([](double v) { return FormatFixed(v, 7, 2); }, this);
  value_->setObjectName(QStringLiteral("LabVal"));
  value_->setFixedWidth(value_->fontMetrics().horizontalAdvance(QStringLiteral("-0000000.00")) + 4);
  row->addWidget(value_);
  bar_ = new TermBar(Chromatic(term) ? kOrange : kGreen, this);
  row->addWidget(bar_, 1);
  weightEdit_ = new NumericEdit(boxes, [](double v) { return FormatFixed(v, 3, 1); }, this);
  weightEdit_->setObjectName(QStringLiteral("EdWeight"));
  // Room for a weight of any size in its shortest form ("-1E-9"), so that none is cut.
  weightEdit_->setFixedWidth(weightEdit_->fontMetrics().horizontalAdvance(QStringLiteral("-1E-9")) + 12);
  row->addWidget(weightEdit_);
  minus_ = new QPushButton(QStringLiteral("-"), this);
  minus_->setObjectName(QStringLiteral("ButMinus"));
  plus_ = new QPushButton(QStringLiteral("+"), this);
  plus_->setObjectName(QStringLiteral("ButPlus"));
  for (QPushButton* b : {minus_, plus_}) {
    b->setFixedWidth(22);
    row->addWidget(b);
  }
  name_ = new QLabel(ToQt(kChromTerms[static_cast<size_t>(term)].name), this);
  name_->setObjectName(QStringLiteral("LabName"));
  name_->setFont(QFont(QStringLiteral("Courier")));
  name_->setMinimumWidth(110);
  row->addWidget(name_);
  ApplyBackground();

  // Both buttons start from the weight last given to Show: "-" turns 0.5 into 0, and "+" stops at
  // 9.0, while a typed weight may reach 9.9.
  connect(minus_, &QPushButton::clicked, this, [this] { emit WeightRequested(std::max(0.0, weight_ - 1.0)); });
  connect(plus_, &QPushButton::clicked, this, [this] { emit WeightRequested(std::min(9.0, weight_ + 1.0)); });
  connect(weightEdit_, &NumericEdit::Committed, this,
          [this](double w) { emit WeightRequested(std::clamp(w, 0.0, kMaxWeight)); });
  connect(target_, &NumericEdit::Committed, this, &TCHam::TargetRequested);
}

void TCHam::Show(double value, double weighted, double largest, double weight) {
  value_->SetValue(value);
  // With no term of any size largest is 0, and the test avoids the division and empties the bar.
  bar_->SetRatio(largest > 0.0 ? std::abs(weighted) / largest : 0.0);
  weight_ = weight;
  weightEdit_->SetValue(weight);
  QColor text = Qt::black;
  // The text is black below 0.1, then runs from dark blue to red: a weight of 4.95 gives c = 0.5,
  // so red is 0.5 and blue about 0.25; 9.9 is pure red.
  if (weight >= 0.1) {
    const double c = std::min(1.0, weight / kMaxWeight);
    text = QColor::fromRgbF(static_cast<float>(c), 0.0f, static_cast<float>((1.0 - c) * 128.0 / 255.0));
  }
  QPalette p = weightEdit_->palette();
  p.setColor(QPalette::Text, text);
  weightEdit_->setPalette(p);
}

void TCHam::ShowTarget(double target) { target_->SetValue(target); }

// The target field stays editable on an inactive line; only the weight controls are switched.
void TCHam::SetActive(bool active) {
  active_ = active;
  weightEdit_->setEnabled(active);
  minus_->setEnabled(active);
  plus_->setEnabled(active);
  ApplyBackground();
}

void TCHam::SetTint(std::uint32_t rgb) {
  tint_ = rgb;
  ApplyBackground();
}

double TCHam::BarRatio() const { return bar_->Ratio(); }

void TCHam::ApplyBackground() {
  // Only the Window role is written below, so reading ToolTipBase from the widget's own palette
  // gives the same colour at each call.
  QColor back = Chromatic(term_) ? palette().color(QPalette::ToolTipBase) : QColor(Qt::white);
  if (!active_) back = QColor(128, 128, 128);
  // The tint comes last and so wins over the grey of an inactive line. As 0 means no tint, black
  // cannot be used as one.
  if (tint_ != 0) back = ToColor(tint_);
  QPalette p = palette();
  p.setColor(QPalette::Window, back);
  setPalette(p);
}

}  // namespace zan
