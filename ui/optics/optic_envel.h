// TsetEnvel: the beam envelope settings of the optics window: whether envelopes are shown and
// whether the emittances are the ring's equilibrium values (with a coupling) or typed in.
#pragma once

#include <QDialog>

#include "core/settings/settings.h"
#include "optics/view/beam_envelope.h"
#include "ui/common/message_boxes.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace zan {

class TsetEnvel : public QDialog {
  Q_OBJECT

 public:
  // `summary` gives the equilibrium emittance and energy spread.
  TsetEnvel(EnvelopeSettings& envelope, const LatticeSummary& summary, SettingsStore& settings,
            MessageBoxes& boxes, QWidget* parent = nullptr);

 signals:
  void Applied();

 private:
  void Enable();
  void Go();

  EnvelopeSettings& envelope_;
  EnvelopeSettings before_;
  const LatticeSummary& summary_;
  SettingsStore& settings_;
  MessageBoxes& boxes_;
  QCheckBox* show_ = nullptr;
  QRadioButton* equilibrium_ = nullptr;
  QRadioButton* input_ = nullptr;
  QLineEdit* coupling_ = nullptr;
  QLineEdit* emitX_ = nullptr;
  QLineEdit* emitY_ = nullptr;
  QLineEdit* spread_ = nullptr;
};

}  // namespace zan
