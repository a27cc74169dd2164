/*
 * Builds a row of widgets for one magnet and turns typing and button clicks into requests for a
 * new strength. The buttons compute from value_, step_ and reference_, which the owner sets with
 * ShowValue, SetStep and SetReference; a request leaves value_ unchanged until the owner answers
 * with ShowValue. The lock box switches the controls on the spot and reports the change, while
 * SetLock does the same without reporting.
 */
#include "ui/sextupoles/chroma_sex_line.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/text/format.h"
#include "ui/common/numeric_edit.h"

namespace zan {

namespace {

// Padding to six digits keeps leading zeros: 0x008855 becomes "#008855", whereas "#8855" is no
// valid colour.
QString Background(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

}  // namespace

TCSex::TCSex(MessageBoxes& boxes, int kind, const QString& name, std::uint32_t colour, QWidget* parent)
    : QWidget(parent), kind_(kind) {
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(2);
  name_ = new QLabel(name, this);
  name_->setObjectName(QStringLiteral("LabName"));
  name_->setMinimumWidth(40);
  row->addWidget(name_);
  // Sextupoles show three decimals, octupoles two and decapoles one.
  const int decimals = 3 - kind;
  edit_ = new NumericEdit(boxes, [decimals](double v) { return FormatFixed(v, 8, decimals); }, this);
  edit_->setObjectName(QStringLiteral("EdVal"));
  edit_->setMinimumWidth(70);
  edit_->setMaximumWidth(90);
  row->addWidget(edit_);
  struct Button {
    const char* name;
    const char* caption;
  };
  constexpr Button kButtons[6] = {{"Butmm", "<<"}, {"Butm", "<"},     {"Butp", ">"},
                                  {"Butpp", ">>"}, {"Butres", "res"}, {"Butoff", "off"}};
  for (int b = 0; b < 6; ++b) {
    auto* button = new QPushButton(QString::fromLatin1(kButtons[b].caption), this);
    button->setObjectName(QString::fromLatin1(kButtons[b].name));
    button->setMaximumWidth(b == 0 || b == 3 ? 30 : b < 4 ? 24 : 32);
    row->addWidget(button);
    buttons_[b] = button;
  }
  lock_ = new QCheckBox(this);
  lock_->setToolTip(QStringLiteral("lock"));
  lock_->setObjectName(QStringLiteral("CheckLock"));
  row->addWidget(lock_);
  row->addStretch();
  SetColour(colour);

  connect(edit_, &NumericEdit::Committed, this, &TCSex::Request);
  // The double arrows move by 20 steps: at 2.0 with a step of 0.05, "<<" asks for 1.0 and "<" for
  // 1.95.
  connect(buttons_[0], &QPushButton::clicked, this, [this] { Request(value_ - 20.0 * step_); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { Request(value_ - step_); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { Request(value_ + step_); });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { Request(value_ + 20.0 * step_); });
  connect(buttons_[4], &QPushButton::clicked, this, [this] { Request(reference_); });
  connect(buttons_[5], &QPushButton::clicked, this, [this] { Request(0.0); });
  connect(lock_, &QCheckBox::toggled, this, [this](bool on) {
    ApplyLock(on);
    emit LockToggled(on);
  });
}

void TCSex::ShowValue(double value, bool red) {
  value_ = value;
  edit_->SetValue(value);
  edit_->setStyleSheet(red ? QStringLiteral("background: #ff0000") : QStringLiteral("background: #ffffff"));
}

void TCSex::SetColour(std::uint32_t colour) {
  setStyleSheet(QStringLiteral("TCSex { background: %1 }").arg(Background(colour)));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(Background(colour)));
  setPalette(p);
}

void TCSex::SetLock(bool locked, bool enabled) {
  // Without the blocker setChecked would emit LockToggled as if the user had clicked. The toggled
  // handler is then silent too, hence the direct call of ApplyLock below.
  const QSignalBlocker block(lock_);
  lock_->setChecked(locked);
  lock_->setEnabled(enabled);
  ApplyLock(locked);
}

// The lock box itself is not touched here, so a locked line can still be unlocked.
void TCSex::ApplyLock(bool locked) {
  edit_->setEnabled(!locked);
  for (QPushButton* b : buttons_) b->setEnabled(!locked);
}

}  // namespace zan
