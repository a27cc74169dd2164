/*
 * Sizes the knob frames and variable buttons to the plot width and links both to a shared
 * KnobBank. KnobRow adds or deletes frames to fit and, through the bank's display observer,
 * redraws the frame whose knob number is reported. A variable button starts a drag that a knob
 * frame can take, while a double click frees the variable in the bank and then asks for the
 * editor. VariableButtons needs Build before LayOut, because Build creates the buttons without
 * placing them.
 */
#include "ui/optics/knob_row.h"

#include <QApplication>
#include <QMouseEvent>
#include <cmath>

#include "ui/optics/knob_drag.h"
#include "ui/optics/knob_frame.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

constexpr int kFrameWidthGuide = 200;  // pixels of plot width per knob frame
constexpr int kMaxButtonWidth = 100;
constexpr int kButtonHeight = 16;

}  // namespace

KnobRow::KnobRow(KnobBank& bank, const LatticeModel& model, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), bank_(bank), model_(model), boxes_(boxes) {
  setObjectName(QStringLiteral("knobrow"));
  bank_.SetDisplayObserver([this](int n) {
    if (n >= 1 && n <= FrameCount()) Frame(n)->ShowKnob();
  });
}

// The observer captures this row, so it must be removed before the row is gone; the bank has to be
// still alive here.
KnobRow::~KnobRow() { bank_.SetDisplayObserver({}); }

void KnobRow::LayOut(int plotWidth, int height) {
  // 900 pixels give 4.5, rounded up to 5 frames of 180 pixels. Below 100 pixels the count is 0,
  // and the loop that divides by it does not run.
  const int count = std::min(static_cast<int>(std::lround(plotWidth / static_cast<double>(kFrameWidthGuide))), kMaxKnobs);
  // Surplus frames go before the bank's count is set and new ones come after it, because a Tknob
  // reads its knob from the bank in its constructor.
  while (FrameCount() > count) {
    delete frames_.back();
    frames_.pop_back();
  }
  bank_.SetCount(count);
  while (FrameCount() < count) {
    auto* frame = new Tknob(bank_, model_, FrameCount() + 1, boxes_, this);
    frames_.push_back(frame);
    frame->show();
  }
  setFixedSize(plotWidth, height);
  for (int n = 1; n <= count; ++n) {
    const int width = plotWidth / count;
    Frame(n)->setGeometry((n - 1) * width, 0, width, height);
  }
}

// The type is written zan::Variable because the class's own Variable() hides the plain name here.
VariableButton::VariableButton(const zan::Variable& v, int index, int number, QWidget* parent)
    : QLabel(ToQt(v.name), parent), variable_(index) {
  setObjectName(QStringLiteral("varbut_%1").arg(number));
  setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  setFont(font);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, v.expression.empty() ? QColor(Qt::yellow) : palette().color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
}

void VariableButton::mousePressEvent(QMouseEvent* event) {
  armed_ = event->button() == Qt::LeftButton;
  pressed_ = event->position().toPoint();
}

void VariableButton::mouseMoveEvent(QMouseEvent* event) {
  if (!armed_ || (event->position().toPoint() - pressed_).manhattanLength() < QApplication::startDragDistance()) return;
  // Disarmed first because the drag runs its own event loop; another drag then needs a new press.
  armed_ = false;
  StartKnobDrag(this, KnobDragItem{KnobDragKind::kVariable, variable_});
}

void VariableButton::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  armed_ = false;
  emit EditRequested(variable_);
}

VariableButtons::VariableButtons(KnobBank& bank, LatticeModel& model, QWidget* parent)
    : QWidget(parent), bank_(bank), model_(model) {
  setObjectName(QStringLiteral("varbuttons"));
}

bool VariableButtons::Build() {
  for (VariableButton* button : buttons_) delete button;
  buttons_.clear();
  const std::vector<int> used = VariablesUsedByElements(model_);
  for (size_t i = 0; i < used.size(); ++i) {
    const int index = used[i];
    auto* button = new VariableButton(model_.variables[static_cast<size_t>(index)], index, static_cast<int>(i), this);
    connect(button, &VariableButton::EditRequested, this, [this](int variable) {
      bank_.FreeVariable(variable);
      emit EditVariable(variable);
    });
    button->show();
    buttons_.push_back(button);
  }
  return !buttons_.empty();
}

void VariableButtons::LayOut(int plotWidth) {
  setFixedSize(plotWidth, kButtonHeight);
  if (buttons_.empty()) return;
  // 12 buttons on 900 pixels get 75 each; 4 would get 225 and are capped at 100.
  const int width = std::min(plotWidth / ButtonCount(), kMaxButtonWidth);
  for (int i = 0; i < ButtonCount(); ++i) buttons_[static_cast<size_t>(i)]->setGeometry(i * width, 0, width, kButtonHeight);
}

}  // namespace zan
