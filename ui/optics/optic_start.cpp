/*
 * Builds the dialog that picks where an optics or orbit run starts and edits the values found
 * there. The radio button ids carry the choice: the fixed start constants, then one id per optics
 * marker counted on from kStartFinal. ChoiceChanged fills the edits through ValuesOf and Store
 * writes them back to the same place in the model, so the two must agree on field order and units.
 * After storing, SelectStart turns the choice into a lattice position, which goes out with
 * Applied.
 */
#include "ui/optics/optic_start.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

#include "core/text/format.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

// "Optics marker " takes 14 of these characters, which leaves 15 for the marker's name.
constexpr int kMarkerCaption = 29;
const std::array<const char*, 6> kOpticsLabels = {"Beta X [m]", "Alpha X", "Beta Y [m]", "Alpha Y", "Disp. [m]",
                                                  "d/ds Disp."};
// The two empty entries only fill the array: outside optics mode four rows are built, and
// edits_[4] and edits_[5] stay null. Loops over edits_ therefore test the pointer.
const std::array<const char*, 6> kOrbitLabels = {"X [mm]", "X' [mrad]", "Y [mm]", "Y' [mrad]", "", ""};

}  // namespace

Tstartsel::Tstartsel(LatticeModel& model, OpticsRunOptions& options, MessageBoxes& boxes, Mode mode, QWidget* parent)
    : QDialog(parent), model_(model), options_(options), boxes_(boxes), mode_(mode) {
  setObjectName(QStringLiteral("Tstartsel"));
  setWindowTitle(QStringLiteral("Select starting point"));
  // Read once: the ids of the marker buttons index this list, so it must keep its order while the
  // dialog lives.
  markers_ = OpticsMarkerPositions(model);
  auto* layout = new QHBoxLayout(this);
  auto* choices = new QVBoxLayout;
  layout->addLayout(choices);
  group_ = new QButtonGroup(this);
  choices->addWidget(new QLabel(QStringLiteral("calculate"), this));
  auto add = [&](const QString& caption, const QString& name, int id) {
    auto* button = new QRadioButton(caption, this);
    button->setObjectName(name);
    group_->addButton(button, id);
    choices->addWidget(button);
    return button;
  };
  add(QStringLiteral("the periodic solution "), QStringLiteral("rbper"), kStartPeriodic)->setEnabled(mode != kInjectionMode);
  add(QStringLiteral("the symmetric solution"), QStringLiteral("rbsym"), kStartSymmetric)->setEnabled(mode != kInjectionMode);
  choices->addWidget(new QLabel(QStringLiteral("or single pass, starting from"), this));
  add(QStringLiteral("initial values (left)"), QStringLiteral("rbini"), kStartInitial);
  add(QStringLiteral("final values (right)"), QStringLiteral("rbfin"), kStartFinal);
  for (size_t k = 0; k < markers_.size(); ++k) {
    const std::string caption = ("Optics marker " + model.lattice[static_cast<size_t>(markers_[k])].name)
                                    .substr(0, kMarkerCaption);
    // Marker k gets the id kStartFinal + 1 + k. ValuesOf and Store subtract kStartFinal + 1 again,
    // so the first marker comes back as index 0.
    add(ToQt(caption), QStringLiteral("romk_%1").arg(k + 1), kStartFinal + 1 + static_cast<int>(k));
  }
  choices->addStretch();

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  panel_ = new QWidget(this);
  auto* grid = new QGridLayout(panel_);
  const auto& labels = mode == kOpticsMode ? kOpticsLabels : kOrbitLabels;
  const int rows = mode == kOpticsMode ? 6 : 4;
  for (int i = 0; i < rows; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(labels[static_cast<size_t>(i)]), panel_), i, 0);
    // The start values in the field's own format, fitted to its width: no digit is cut off.
    edits_[static_cast<size_t>(i)] = new NumericEdit(boxes_, [](double v) { return FormatAuto(v, 10, 6); }, panel_);
    edits_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("edval_%1").arg(i));
    grid->addWidget(edits_[static_cast<size_t>(i)], i, 1);
  }
  right->addWidget(panel_);
  right->addStretch();
  auto* buttons = new QHBoxLayout;
  right->addLayout(buttons);
  for (const auto& [caption, name] : {std::pair{"Apply", "butapply"}, std::pair{"Done", "butdone"},
                                      std::pair{"Cancel", "butcancel"}}) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    const QString n = QString::fromLatin1(name);
    // One handler for the three buttons, told apart by object name: Cancel closes without storing,
    // Apply stores and stays open, Done closes once the storing has worked.
    connect(b, &QPushButton::clicked, this, [this, n] {
      if (n == QLatin1String("butcancel")) {
        reject();
        return;
      }
      if (!Store()) return;
      if (n == QLatin1String("butdone")) accept();
    });
  }
  // A negative startChoice falls back to the periodic solution. An id without a button leaves the
  // group as it is.
  const int current = options.startChoice >= 0 ? options.startChoice : kStartPeriodic;
  if (QAbstractButton* b = group_->button(current)) b->setChecked(true);
  connect(group_, &QButtonGroup::idClicked, this, [this] { ChoiceChanged(); });
  // setChecked does not emit idClicked, so the first state of the panel needs this direct call.
  ChoiceChanged();
  // About 24 pixels per marker: ten markers give 470, none gives the minimum of 252.
  setMinimumHeight(std::max(252, 24 * static_cast<int>(markers_.size()) + 230));
}

// Returns the values in the units of the labels. Orbits are held in the model a factor 1000
// smaller than shown, so a stored 0.002 appears as 2 mm. The last two entries are zero for orbits.
std::array<double, 6> Tstartsel::ValuesOf(int choice) const {
  const OpticalFunctions& io = model_.glob.initialOptics;
  if (choice > kStartFinal) {
    // The marker's values sit on the element, not on the lattice position, so positions that share
    // an element share one set of values.
    const int p = markers_[static_cast<size_t>(choice - kStartFinal - 1)];
    const MarkerOptics& m = model_.latticeElements[static_cast<size_t>(model_.lattice[static_cast<size_t>(p)].element)].markerOptics;
    if (mode_ != kOpticsMode) return {1000 * m.orbitx, 1000 * m.orbitxp, 1000 * m.orbity, 1000 * m.orbityp, 0, 0};
    return {m.betax, m.alphax, m.betay, m.alphay, m.etax, m.etaxp};
  }
  const TwissValues& t = choice == kStartFinal ? io.final : io.initial;
  const OrbitValues& o = choice == kStartFinal ? io.orbitFinal : io.orbitInitial;
  if (mode_ != kOpticsMode) return {1000 * o.x, 1000 * o.xp, 1000 * o.y, 1000 * o.yp, 0, 0};
  return {t.betax, t.alphax, t.betay, t.alphay, t.etax, t.etaxp};
}

// The periodic and symmetric solutions take no start values, so the panel is hidden and the dialog
// narrowed. Changing the choice refills the edits from the model, and typed numbers that were not
// applied are lost.
void Tstartsel::ChoiceChanged() {
  const int choice = group_->checkedId();
  const bool values = choice >= kStartInitial;
  panel_->setVisible(values);
  resize(values ? 480 : 260, height());
  if (!values) return;
  const std::array<double, 6> v = ValuesOf(choice);
  for (size_t i = 0; i < edits_.size(); ++i) {
    if (edits_[i]) edits_[i]->SetValue(v[i]);
  }
}

// Reads the fields in use before it touches the model, so a bad number in the last row leaves the
// stored values unchanged. On false nothing is emitted and Done keeps the dialog open.
bool Tstartsel::Store() {
  const int choice = group_->checkedId();
  // checkedId is -1 while no button is checked.
  if (choice < 0) return false;
  if (choice >= kStartInitial) {
    std::array<double, 6> v{};
    for (size_t i = 0; i < edits_.size(); ++i) {
      if (!edits_[i]) continue;
      const std::optional<double> x = edits_[i]->Value();
      if (!x) {
        boxes_.Error(this, QStringLiteral("Invalid numeric format: ") + edits_[i]->text());
        return false;
      }
      v[i] = *x;
    }
    OpticalFunctions& io = model_.glob.initialOptics;
    if (mode_ == kOpticsMode) {
      // Generic, because the start values and the marker's optics are different types that share
      // these member names.
      auto store = [&v](auto& t) {
        t.betax = v[0];
        t.alphax = v[1];
        t.betay = v[2];
        t.alphay = v[3];
        t.etax = v[4];
        t.etaxp = v[5];
      };
      if (choice == kStartInitial) store(io.initial);
      if (choice == kStartFinal) store(io.final);
      if (choice > kStartFinal) {
        const int p = markers_[static_cast<size_t>(choice - kStartFinal - 1)];
        store(model_.latticeElements[static_cast<size_t>(model_.lattice[static_cast<size_t>(p)].element)].markerOptics);
      }
    } else {
      auto store = [&v](double& x, double& xp, double& y, double& yp) {
        // The inverse of the factor in ValuesOf: 2 typed for X is stored as 0.002.
        x = v[0] / 1000;
        xp = v[1] / 1000;
        y = v[2] / 1000;
        yp = v[3] / 1000;
      };
      if (choice == kStartInitial) store(io.orbitInitial.x, io.orbitInitial.xp, io.orbitInitial.y, io.orbitInitial.yp);
      if (choice == kStartFinal) store(io.orbitFinal.x, io.orbitFinal.xp, io.orbitFinal.y, io.orbitFinal.yp);
      if (choice > kStartFinal) {
        const int p = markers_[static_cast<size_t>(choice - kStartFinal - 1)];
        MarkerOptics& m =
            model_.latticeElements[static_cast<size_t>(model_.lattice[static_cast<size_t>(p)].element)].markerOptics;
        store(m.orbitx, m.orbitxp, m.orbity, m.orbityp);
      }
    }
  }
  // Comes after the values are written, since it is given the model that holds them. A negative
  // position stops here, before Applied can start a run.
  const int position = SelectStart(options_, model_, choice);
  if (position < 0) return false;
  emit Applied(position);
  return true;
}

}  // namespace zan
