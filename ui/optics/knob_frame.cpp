/*
 * Draws one knob of the bank and turns user actions into bank calls, keeping no knob values of its
 * own. Edits, slider, buttons and drops call the bank with the frame's number, and ShowKnob reads
 * the resulting state back into the widgets. Typed values go through Refused, which redraws at
 * once. The slider, buttons and drops do not redraw here and rely on ShowKnob being called from
 * outside, as KnobRow's display observer does. The bank, model and message boxes are held by
 * reference and must outlive the frame.
 */
#include "ui/optics/knob_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "core/text/format.h"
#include "ui/optics/knob_drag.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"
#include "ui/common/text_contrast.h"

namespace zan {
namespace {

QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setFixedWidth(32);
  return button;
}

// Unpacks a colour stored as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
QColor ToQColor(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A label does not fill its background by default, so without the auto-fill the Window colour
// would not show.
void Colour(QLabel* label, const QColor& background, const QColor& text) {
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
}

std::string ValueText(double x) { return FormatGeneral(x, 7); }
std::string RangeText(double x) { return FormatGeneral(x, 5); }

}  // namespace

Tknob::Tknob(KnobBank& bank, const LatticeModel& model, int number, MessageBoxes& boxes, QWidget* parent)
    : QFrame(parent), bank_(bank), model_(model), number_(number), boxes_(boxes) {
  setObjectName(QStringLiteral("kn_%1").arg(number));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAcceptDrops(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(2);
  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("LabName"));
  name_->setAlignment(Qt::AlignCenter);
  grid->addWidget(name_, 0, 0, 1, 3);
  free_ = MakeButton(this, "butFree", "X");
  grid->addWidget(free_, 0, 3);
  parameter_ = new QLabel(this);
  parameter_->setObjectName(QStringLiteral("LabK"));
  parameter_->setAlignment(Qt::AlignCenter);
  grid->addWidget(parameter_, 1, 0, 1, 3);
  reset_ = MakeButton(this, "butReset", "Reset");
  reset_->setFixedWidth(44);
  grid->addWidget(reset_, 1, 3);
  value_ = new NumericEdit(boxes_, ValueText, this);
  value_->setObjectName(QStringLiteral("editK"));
  grid->addWidget(value_, 2, 0, 1, 4);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("slider"));
  slider_->setSingleStep(kKnobSmallStep);
  slider_->setPageStep(kKnobLargeStep);
  grid->addWidget(slider_, 3, 0, 1, 4);
  min_ = new NumericEdit(boxes_, RangeText, this);
  min_->setObjectName(QStringLiteral("editMin"));
  grid->addWidget(min_, 4, 0);
  narrow_ = MakeButton(this, "butNarrow", "><");
  grid->addWidget(narrow_, 4, 1);
  widen_ = MakeButton(this, "butWide", "<>");
  grid->addWidget(widen_, 4, 2);
  max_ = new NumericEdit(boxes_, RangeText, this);
  max_->setObjectName(QStringLiteral("editMax"));
  grid->addWidget(max_, 4, 3);

  connect(value_, &NumericEdit::Committed, this, &Tknob::ValueEntered);
  connect(min_, &NumericEdit::Committed, this, &Tknob::MinEntered);
  connect(max_, &NumericEdit::Committed, this, &Tknob::MaxEntered);
  // valueChanged also fires when code moves the slider, which is why ShowRange blocks it.
  connect(slider_, &QSlider::valueChanged, this, &Tknob::SliderMoved);
  connect(widen_, &QPushButton::clicked, this, [this] { bank_.Widen(number_); });
  connect(narrow_, &QPushButton::clicked, this, [this] { bank_.Narrow(number_); });
  connect(reset_, &QPushButton::clicked, this, [this] { bank_.Reset(number_); });
  connect(free_, &QPushButton::clicked, this, [this] { bank_.Free(number_); });
  ShowKnob();
}

// A live knob with an element index of 0 or more is shown as an element and any other live knob as
// a variable, so it must hold a valid index of one of the two kinds.
void Tknob::ShowKnob() {
  if (!bank_.Live(number_)) {
    ShowFree();
    return;
  }
  const KnobState& knob = bank_.Knob(number_);
  if (knob.element >= 0) {
    const Element& e = model_.latticeElements[static_cast<size_t>(knob.element)];
    const QColor background = ToQColor(Kind(e.kind).rgb);
    name_->setText(ToQt(" " + e.name + " "));
    Colour(name_, background, TextColourOn(background));
    parameter_->setText(ToQt(std::string(Kind(e.kind).knobLabel)));
  } else {
    const Variable& v = model_.variables[static_cast<size_t>(knob.variable)];
    name_->setText(ToQt(v.name));
    if (knob.active) {
      Colour(name_, Qt::yellow, Qt::black);
    } else {
      const QColor background = palette().color(QPalette::ToolTipBase);
      Colour(name_, background, ReadableTextColour(Qt::gray, background));
    }
    parameter_->setText(QString());
  }
  value_->SetValue(knob.value);
  ShowRange(knob);
  // An inactive knob still shows its value and range but cannot be changed. Only the "X" button
  // stays enabled, so that it can be freed.
  for (QWidget* control : std::initializer_list<QWidget*>{value_, min_, max_, slider_, widen_, narrow_, reset_}) {
    control->setEnabled(knob.active);
  }
  free_->setEnabled(true);
}

void Tknob::ShowRange(const KnobState& knob) {
  min_->SetValue(knob.min);
  max_->SetValue(knob.max);
  // Without the blocker, setRange or setValue could emit valueChanged and send the position back
  // to the bank through SliderMoved, replacing an exact typed value by one tied to a whole slider
  // step. The range is set first because QSlider clamps a new position to the range it has at that
  // moment.
  const QSignalBlocker blocker(slider_);
  slider_->setRange(knob.SliderMin(), knob.SliderMax());
  slider_->setValue(knob.SliderPosition());
}

void Tknob::ShowFree() {
  name_->setText(QStringLiteral("Knob %1").arg(number_));
  // Undoes what Colour set for the last item, so that a freed knob does not keep its colours.
  name_->setAutoFillBackground(false);
  name_->setPalette(palette());
  parameter_->setText(QStringLiteral("LabK"));
  value_->setText(QStringLiteral("editK"));
  min_->setText(QStringLiteral("min"));
  max_->setText(QStringLiteral("max"));
  for (QWidget* control :
       std::initializer_list<QWidget*>{value_, min_, max_, slider_, widen_, narrow_, reset_, free_}) {
    control->setEnabled(false);
  }
}

void Tknob::ValueEntered(double value) { Refused(bank_.SetValue(number_, value, true)); }
void Tknob::MinEntered(double value) { Refused(bank_.SetMin(number_, value)); }
void Tknob::MaxEntered(double value) { Refused(bank_.SetMax(number_, value)); }
void Tknob::SliderMoved(int position) { bank_.MoveSlider(number_, position); }

// Called for accepted values too: without a message it only redraws. After a refusal the redraw
// replaces the rejected entry with the value the bank holds.
void Tknob::Refused(const std::optional<std::string>& message) {
  if (message) boxes_.Error(this, ToQt(*message));
  ShowKnob();
}

void Tknob::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only where the drag was accepted, so data without a knob item is turned
  // away here.
  if (ReadKnobMimeData(event->mimeData())) event->acceptProposedAction();
}

void Tknob::dropEvent(QDropEvent* event) {
  const std::optional<KnobDragItem> item = ReadKnobMimeData(event->mimeData());
  if (!item) return;
  // Accepted before the bank is asked, so the drag ends as accepted even when a warning follows.
  event->acceptProposedAction();
  const KnobConnect result = item->kind == KnobDragKind::kElement ? bank_.ConnectElement(number_, item->index)
                                                                  : bank_.ConnectVariable(number_, item->index);
  if (!result.warning.empty()) boxes_.Warning(this, ToQt(result.warning));
}

}  // namespace zan
