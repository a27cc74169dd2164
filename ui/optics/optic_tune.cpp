/*
 * Runs the dialog that measures how the two tunes answer to the two quadrupole families and works
 * out the strength changes for the tunes asked. The constructor does not measure: the caller does
 * so through Measure, which leaves the inverse matrix and the base tunes in the shared TuneMatrix.
 * Set computes from that result and Reset undoes it through the same object. Each of the three
 * ends by calling changed_, unless the input could not be read.
 */
#include "ui/optics/optic_tune.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <optional>

#include "core/text/format.h"
#include "ui/common/numeric_label.h"
#include "ui/common/qt_text.h"

namespace zan {

TtuneMatrix::TtuneMatrix(OpticsSession& session, Workspace& workspace, TuneMatrix& matrix, MessageBoxes& boxes,
                         std::function<void()> changed, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace), matrix_(matrix), boxes_(boxes),
      changed_(std::move(changed)) {
  setObjectName(QStringLiteral("TtuneMatrix"));
  setWindowTitle(QStringLiteral("Tune matrix"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Test dk/k = 10"), this), 0, 0);
  // The exponent of the test step: -6 stands for dk/k = 0.000001.
  exponent_ = new QLineEdit(QStringLiteral("-6"), this);
  exponent_->setObjectName(QStringLiteral("edexp"));
  grid->addWidget(exponent_, 0, 1);
  auto label = [&](const char* name, int row, int column) {
    auto* l = new NumericLabel([](double v) { return FormatFixed(v, 10, 6); }, this);
    l->setObjectName(QString::fromLatin1(name));
    grid->addWidget(l, row, column);
    return l;
  };
  grid->addWidget(new QLabel(QStringLiteral("dk/k F"), this), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("dk/k D"), this), 1, 2);
  // The inverse matrix: each row holds the strength changes per unit change of one tune.
  auto rowCaption = [&](const char* name, const char* caption, int row) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->setObjectName(QString::fromLatin1(name));
    grid->addWidget(l, row, 0);
  };
  rowCaption("labperqx", "per dQx", 2);
  rowCaption("labperqy", "per dQy", 3);
  // In the order [0][0], [0][1], [1][0], [1][1] of the inverse, which Measure relies on. The
  // screen shows it transposed: [0][1], the change of F per dQy, stands in row 3, column 1.
  inverse_ = {label("labm00", 2, 1), label("labm01", 3, 1), label("labm10", 2, 2), label("labm11", 3, 2)};
  grid->addWidget(new QLabel(QStringLiteral("dk/k F"), this), 4, 0);
  dkF_ = label("labdkf", 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("dk/k D"), this), 5, 0);
  dkD_ = label("labdkd", 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("Qx"), this), 6, 0);
  qx_ = new QLineEdit(this);
  qx_->setObjectName(QStringLiteral("edqx"));
  grid->addWidget(qx_, 6, 1);
  grid->addWidget(new QLabel(QStringLiteral("Qy"), this), 7, 0);
  qy_ = new QLineEdit(this);
  qy_->setObjectName(QStringLiteral("edqy"));
  grid->addWidget(qy_, 7, 1);
  set_ = new QPushButton(QStringLiteral("Set"), this);
  set_->setObjectName(QStringLiteral("butset"));
  reset_ = new QPushButton(QStringLiteral("Reset"), this);
  reset_->setObjectName(QStringLiteral("butreset"));
  reset_->setEnabled(false);
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  exit->setObjectName(QStringLiteral("butexit"));
  grid->addWidget(set_, 8, 0);
  grid->addWidget(reset_, 8, 1);
  grid->addWidget(exit, 8, 2);
  connect(set_, &QPushButton::clicked, this, &TtuneMatrix::Set);
  connect(reset_, &QPushButton::clicked, this, &TtuneMatrix::Reset);
  connect(exit, &QPushButton::clicked, this, &QDialog::accept);
  connect(exponent_, &QLineEdit::returnPressed, this, &TtuneMatrix::Measure);
}

// Overwrites both edits with the tunes in the session's table, so they show what was reached and
// not what was typed.
void TtuneMatrix::ShowTunes() {
  const std::array<double, 2> q = CurrentTunes(session_.table);
  qx_->setText(ToQt(FormatFixed(q[0], 10, 6)));
  qy_->setText(ToQt(FormatFixed(q[1], 10, 6)));
}

// Accepts exponents from -15 to 0, that is test steps up to 1; other input leaves the former
// matrix in place. Without a valid inverse the fields show dashes and Set is disabled.
void TtuneMatrix::Measure() {
  const std::optional<double> exponent = ParseNumber(ToStd(exponent_->text()));
  if (!exponent || *exponent > 0.0 || *exponent < -15.0) {
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + exponent_->text());
    return;
  }
  const TuneMatrixResult& r = matrix_.Measure(session_, workspace_.lattice, std::pow(10.0, *exponent));
  const std::array<double, 4> values{r.inverse[0][0], r.inverse[0][1], r.inverse[1][0], r.inverse[1][1]};
  for (size_t i = 0; i < values.size(); ++i) {
    if (r.valid) {
      inverse_[i]->SetValue(values[i]);
    } else {
      inverse_[i]->SetPlaceholder(QStringLiteral("-"));
    }
  }
  set_->setEnabled(r.valid);
  // Reset stays off until a Set has succeeded on this measurement.
  reset_->setEnabled(false);
  ShowTunes();
  if (changed_) changed_();
}

void TtuneMatrix::Set() {
  const std::optional<double> qx = ParseNumber(ToStd(qx_->text()));
  const std::optional<double> qy = ParseNumber(ToStd(qy_->text()));
  if (!qx || !qy) {
    // If Qx could be read, the bad field is Qy; if both are bad, Qx is named.
    boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + (qx ? qy_->text() : qx_->text()));
    return;
  }
  // The changes count from the tunes at the measurement, not from the last Set, so repeated clicks
  // do not add up. With qx0 = 0.20, 0.21 asked, Qy unchanged and inv[0][0] = 2, dk/k F is 0.01 * 2
  // = 0.02.
  const double qx0 = matrix_.Result().qx0;
  const double qy0 = matrix_.Result().qy0;
  const TuneResponseMatrix& inv = matrix_.Result().inverse;
  dkF_->SetValue((*qx - qx0) * inv[0][0] + (*qy - qy0) * inv[0][1]);
  dkD_->SetValue((*qx - qx0) * inv[1][0] + (*qy - qy0) * inv[1][1]);
  const bool set = matrix_.Set(session_, workspace_.lattice, *qx, *qy, workspace_.log);
  reset_->setEnabled(set);
  // After a failure the edits return to the tunes in the table; after a success the numbers typed
  // stay.
  if (!set) ShowTunes();
  if (changed_) changed_();
}

// The strengths go back first, because ShowTunes reads the table as it stands afterwards.
void TtuneMatrix::Reset() {
  matrix_.Reset(session_, workspace_.lattice);
  ShowTunes();
  reset_->setEnabled(false);
  if (changed_) changed_();
}

}  // namespace zan
