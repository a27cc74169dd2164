/*
 * Edits the caller's EnvelopeSettings in place through a small form. The constructor loads the
 * stored settings and fills the fields, Enable greys out those the chosen source does not use, and
 * Go parses, converts and applies the entries before it emits Applied.
 */
#include "ui/optics/optic_envel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <optional>

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {

// before_ is copied in the initialiser list, ahead of ReadEnvelopeSettings, so the Cancel button
// brings back the values the caller had and not those just loaded.
TsetEnvel::TsetEnvel(EnvelopeSettings& envelope, const LatticeSummary& summary, SettingsStore& settings,
                     MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), envelope_(envelope), before_(envelope), summary_(summary), settings_(settings), boxes_(boxes) {
  setObjectName(QStringLiteral("TsetEnvel"));
  setWindowTitle(QStringLiteral("Beam envelopes"));
  ReadEnvelopeSettings(envelope_, settings_);
  auto* grid = new QGridLayout(this);
  show_ = new QCheckBox(QStringLiteral("Show Beam Envelopes"), this);
  show_->setObjectName(QStringLiteral("chkenv"));
  show_->setChecked(envelope.show);
  grid->addWidget(show_, 0, 0, 1, 3);
  equilibrium_ = new QRadioButton(QStringLiteral("use equilibrium values"), this);
  equilibrium_->setObjectName(QStringLiteral("rbequi"));
  input_ = new QRadioButton(QStringLiteral("use input values:"), this);
  input_->setObjectName(QStringLiteral("rbinput"));
  (envelope.equilibrium ? equilibrium_ : input_)->setChecked(true);
  grid->addWidget(equilibrium_, 1, 0, 1, 3);
  auto edit = [&](int row, const char* label, const char* name, double value, const char* unit) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    auto* e = new QLineEdit(ToQt(FormatAuto(value, 8, 4)), this);
    e->setObjectName(QString::fromLatin1(name));
    grid->addWidget(e, row, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(unit), this), row, 2);
    return e;
  };
  coupling_ = edit(2, "emittance coupling:", "edrat", envelope_.couplingPercent, "%");
  grid->addWidget(input_, 3, 0, 1, 3);
  // The settings hold plain emittances and a fractional spread: 5e-9 is shown as 5 and 0.001 as
  // 0.1. Go applies the inverse factors, so both places must change together.
  emitX_ = edit(4, "horizontal emittance:", "edemix", envelope_.emitX * 1e9, "nm mrad");
  emitY_ = edit(5, "vertical emittance:", "edemiy", envelope_.emitY * 1e9, "nm mrad");
  spread_ = edit(6, "rms energy spread", "edsdpp", envelope_.energySpread * 100, "%");
  auto* go = new QPushButton(QStringLiteral("Go"), this);
  go->setObjectName(QStringLiteral("butgo"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("butcancel"));
  grid->addWidget(go, 7, 0);
  grid->addWidget(cancel, 7, 2);
  connect(show_, &QCheckBox::toggled, this, &TsetEnvel::Enable);
  // One connection is enough: the two radio buttons share a parent and exclude each other, so
  // choosing either one toggles this one.
  connect(equilibrium_, &QRadioButton::toggled, this, &TsetEnvel::Enable);
  connect(go, &QPushButton::clicked, this, &TsetEnvel::Go);
  connect(cancel, &QPushButton::clicked, this, [this] {
    envelope_ = before_;
    reject();
  });
  // The boxes were set before their signals were connected, so the first enabling needs a direct
  // call.
  Enable();
}

void TsetEnvel::Enable() {
  const bool on = show_->isChecked();
  const bool equilibrium = equilibrium_->isChecked();
  coupling_->setEnabled(on && equilibrium);
  for (QLineEdit* e : {emitX_, emitY_, spread_}) e->setEnabled(on && !equilibrium);
}

void TsetEnvel::Go() {
  std::array<double, 4> v{};
  const std::array<QLineEdit*, 4> edits{coupling_, emitX_, emitY_, spread_};
  // All four texts are parsed before any setting changes, disabled fields included, so a bad
  // number leaves envelope_ as it was and the dialog open.
  for (size_t i = 0; i < edits.size(); ++i) {
    const std::optional<double> x = ParseNumber(ToStd(edits[i]->text()));
    if (!x) {
      boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + edits[i]->text());
      return;
    }
    v[i] = *x;
  }
  envelope_.show = show_->isChecked();
  envelope_.equilibrium = equilibrium_->isChecked();
  envelope_.couplingPercent = v[0];
  // In equilibrium mode the typed emittances and spread are not copied; the coupling is stored in
  // both modes.
  if (!envelope_.equilibrium) {
    envelope_.emitX = v[1] * 1e-9;
    envelope_.emitY = v[2] * 1e-9;
    envelope_.energySpread = v[3] / 100;
  }
  ApplyEnvelopeSettings(envelope_, summary_, settings_);
  emit Applied();
  accept();
}

}  // namespace zan
