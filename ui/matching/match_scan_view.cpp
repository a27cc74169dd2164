/*
 * Plots a finished matching scan against the scanned target's value, showing either one function
 * or one knob, and writes the scan to a file on request. SetScan takes over the data and selects
 * the scanned target; the step buttons change function_ or knob_, and each such change ends in
 * Redraw. A knob_ of -1 means that a function is shown, so function_ is kept while knobs are
 * browsed.
 */
#include "ui/matching/match_scan_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "plot/qt/figure.h"
#include "ui/common/qt_text.h"

namespace zan {

namespace {
// Must not exceed the number of entries in kMatchTargets or in a step's achieved values, as both
// are indexed by function_.
constexpr int kScanFunctions = 16;  // the functions "show function" cycles through
constexpr Rgb kSuccessColour{0, 0, 255};
constexpr Rgb kFailureColour{255, 0, 0};
}  // namespace

MatchScanView::MatchScanView(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), workspace_(workspace), boxes_(boxes) {
  setObjectName("scanView");
  auto* grid = new QGridLayout(this);
  figure_ = new TFigure(workspace_.log, this);
  figure_->setObjectName("scanPlot");
  figure_->setMinimumSize(360, 260);
  grid->addWidget(figure_, 0, 0, 1, 6);
  grid->setRowStretch(0, 1);
  caption_ = new QLabel(this);
  caption_->setObjectName("scanCaption");
  grid->addWidget(caption_, 1, 0, 1, 6);
  auto button = [&](const char* text, const char* name, int row, int column) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    grid->addWidget(b, row, column);
    return b;
  };
  grid->addWidget(new QLabel("show function", this), 2, 0);
  connect(button("<", "funcPrev", 2, 1), &QPushButton::clicked, this, [this] { StepFunction(-1); });
  connect(button(">", "funcNext", 2, 2), &QPushButton::clicked, this, [this] { StepFunction(1); });
  grid->addWidget(new QLabel("show knob", this), 2, 3);
  connect(button("<", "knobPrev", 2, 4), &QPushButton::clicked, this, [this] { StepKnob(-1); });
  connect(button(">", "knobNext", 2, 5), &QPushButton::clicked, this, [this] { StepKnob(1); });
  connect(button("write data to file", "butWrite", 3, 0), &QPushButton::clicked, this, &MatchScanView::WriteFile);
  suffix_ = new QLineEdit("(suffix)", this);
  suffix_->setObjectName("suffix");
  grid->addWidget(suffix_, 3, 1, 1, 3);
  // Closing only hides the view and tells listeners through Closed(); the scan is kept.
  connect(button("close", "butClose", 3, 5), &QPushButton::clicked, this, [this] {
    hide();
    emit Closed();
  });
}

// `scan` must not be null, because its range is read at once. The knob names must be in the order
// of each step's knobs, since one index serves both.
void MatchScanView::SetScan(std::unique_ptr<MatchScan> scan, std::vector<std::string> knobNames) {
  scan_ = std::move(scan);
  knobNames_ = std::move(knobNames);
  function_ = scan_->Range().target;
  knob_ = -1;
  Redraw();
}

void MatchScanView::StepFunction(int delta) {
  knob_ = -1;
  // The index wraps at both ends; adding the count before the second % keeps it from going
  // negative. From 0, a step of -1 gives -1, then 15. The scanned target may lie beyond the cycle
  // and is first clamped to 15, so stepping forward from there gives 0.
  function_ = ((std::min(function_, kScanFunctions - 1) + delta) % kScanFunctions + kScanFunctions) % kScanFunctions;
  Redraw();
}

void MatchScanView::StepKnob(int delta) {
  const int n = static_cast<int>(knobNames_.size());
  if (n == 0) return;
  // Coming from a function, ">" starts at the first knob and "<" at the last. After that the index
  // wraps: with 3 knobs, 2 goes on to 0 and 0 goes back to 2.
  knob_ = knob_ < 0 ? (delta > 0 ? 0 : n - 1) : ((knob_ + delta) % n + n) % n;
  Redraw();
}

void MatchScanView::Redraw() {
  // Without steps there is nothing to scale the axes by, so the figure and caption stay as they
  // are.
  if (!scan_ || scan_->Steps().empty()) return;
  const std::vector<MatchScanStep>& steps = scan_->Steps();
  auto y = [&](const MatchScanStep& s) {
    return knob_ >= 0 ? s.knobs[static_cast<size_t>(knob_)] : s.achieved[static_cast<size_t>(function_)];
  };
  double xmin = steps.front().value, xmax = xmin, ymin = y(steps.front()), ymax = ymin;
  for (const MatchScanStep& s : steps) {
    xmin = std::min(xmin, s.value);
    xmax = std::max(xmax, s.value);
    ymin = std::min(ymin, y(s));
    ymax = std::max(ymax, y(s));
  }
  // A range of one point gets a width, since an axis needs one.
  if (xmax - xmin <= 0.0) xmax = xmin + 1.0;
  if (ymax - ymin <= 0.0) ymax = ymin + 1.0;
  // For x from 0 to 2 the margin is 0.1, and the axis runs from -0.1 to 2.1.
  const double dx = 0.05 * (xmax - xmin), dy = 0.05 * (ymax - ymin);  // symbols clear of the frame
  const std::string xLabel(kMatchTargets[static_cast<size_t>(scan_->Range().target)].caption);
  const std::string yLabel = knob_ >= 0 ? knobNames_[static_cast<size_t>(knob_)]
                                        : std::string(kMatchTargets[static_cast<size_t>(function_)].caption);
  figure_->SetupAxes(kAxisBottom, kAxisLeft, false, 0, xLabel, yLabel, xmin - dx, xmax + dx, ymin - dy, ymax + dy);
  VPlot& plot = figure_->Plot();
  for (const MatchScanStep& s : steps) {
    // Set anew for each point, since the colour depends on that step's outcome: blue for success,
    // red otherwise.
    plot.SetSymbol(4, kSymbolDiamond, s.outcome == MatchOutcome::kSuccess ? kSuccessColour : kFailureColour);
    plot.Symbol(s.value, y(s));
  }
  caption_->setText(ToQt(yLabel));
}

void MatchScanView::WriteFile() {
  if (!scan_) return;
  const std::string path = MatchScanFileName(workspace_.lattice, "", ToStd(suffix_->text()));
  // The message box appears only when the write reports success; the log is handed to the writer.
  if (WriteMatchScanFile(path, *scan_, knobNames_, workspace_.log)) {
    boxes_.Information(this, ToQt("Data saved to text file " + path));
  }
}

}  // namespace zan
