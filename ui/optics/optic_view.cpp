/*
 * Runs the optics window: it starts runs on its session, draws the curves or the beam envelope,
 * and fills the parameter table. Open resets the session for the present lattice and builds the
 * knob bank with its widgets; Close asks about the changes and takes them down again. New start
 * points, modes and strengths go through Run and AfterRun, while a new view, scale or selection
 * needs just Redraw. Redraw checks the table against the lattice before anything is read from it.
 * A historyCount of zero stands for no results, and open_ tells whether the knob bank and the
 * drawing are in use.
 */
#include "ui/optics/optic_view.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>

#include "optics/maps/element_expressions.h"
#include "optics/output/optics_output.h"
#include "optics/parameters/parameter_table.h"
#include "optics/view/marker_overwrite.h"
#include "optics/view/strength_import.h"
#include "optics/tune/tune_diagram_update.h"
#include "plot/pictures/envelope_plot.h"
#include "plot/pictures/optics_plot_strip.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/qt/strip_image_cache.h"
#include "plot/base/recording_canvas.h"
#include "ui/optics/knob_drag.h"
#include "ui/optics/knob_row.h"
#include "ui/main/main_controls.h"
#include "ui/optics/optic_envel.h"
#include "ui/optics/optic_mom.h"
#include "ui/optics/optic_plot_area.h"
#include "ui/optics/optic_start.h"
#include "ui/optics/optic_tune.h"
#include "ui/optics/optic_womk.h"
#include "ui/common/qt_text.h"
#include "ui/common/window_placement.h"
#include "ui/common/strength_file_dialog.h"

namespace zan {
namespace {

constexpr int kTableWidth = 190;
constexpr int kMomentumTableWidth = 310;
constexpr int kMinPlotWidth = 200;
constexpr int kPanelHeight = 120;
constexpr int kViewButtonHeight = 22;
constexpr int kVariableRowHeight = 16;
constexpr int kKnobRowHeight = 150;
constexpr int kStripNameHeight = 16;
// Metafile units per screen pixel: a plot 600 pixels wide is exported 4800 units wide.
constexpr int kMetafileFactor = 8;
// Factor on an axis limit. A smaller limit makes the curve taller, so the "up" buttons multiply by
// it and the "down" buttons divide: 10 becomes 7 and then 10 again.
constexpr double kScaleStep = 0.7;

struct ViewButtonSpec {
  const char* name;
  const char* caption;
};
// The 15 buttons over the plot: seven move the view, eight set scales and curves.
constexpr std::array<ViewButtonSpec, 7> kViewButtons = {{{"butvle", "|<---"},
                                                          {"butvsl", "<---"},
                                                          {"butvzi", "<--->"},
                                                          {"butvzo", ">---<"},
                                                          {"butvfu", "|----|"},
                                                          {"butvsr", "--->"},
                                                          {"butvre", "--->|"}}};
// Runs parallel to kViewButtons: entry i is the action of button i, so the two lists must change
// together.
constexpr std::array<ViewButton, 7> kViewActions = {ViewButton::kLeftEdge,  ViewButton::kShiftLeft,
                                                    ViewButton::kZoomIn,    ViewButton::kZoomOut,
                                                    ViewButton::kFullView,  ViewButton::kShiftRight,
                                                    ViewButton::kRightEdge};

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// knobOwner_ gets the window's own session and a callback into AfterRun, so a run made by a knob
// updates the diagram, the picture and the table without passing through Run.
Toptic::Toptic(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
               TuneDiagramInput* tuneDiagram, std::function<void()> hideTuneDiagram, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      boxes_(boxes),
      dialogs_(dialogs),
      confirm_(confirm),
      tuneDiagram_(tuneDiagram),
      hideTuneDiagram_(std::move(hideTuneDiagram)),
      knobOwner_(session_, workspace.lattice, [this](int, KnobRerun) { AfterRun(); }) {
  setObjectName(QStringLiteral("Toptic"));
  setWindowTitle(QStringLiteral("optic"));
  setWindowFlag(Qt::Window);
  BuildControls();
}

// The knob row and the variable buttons refer to the bank: they go before it.
Toptic::~Toptic() {
  // After Close both pointers are null, and deleting a null pointer does nothing.
  delete knobs_;
  delete variables_;
}

// With a null slot the button stays unconnected, and the caller binds a lambda that carries its
// own arguments.
QPushButton* Toptic::AddButton(QWidget* parent, const char* name, const char* caption, void (Toptic::*slot)()) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  if (slot) connect(b, &QPushButton::clicked, this, slot);
  return b;
}

// Makes the widgets that stay from one lattice to the next and gives them no place yet;
// LayOutControls does that. The order in which viewButtons_ is filled is their order from left to
// right.
void Toptic::BuildControls() {
  plot_ = new OpticPlotArea(this);
  connect(plot_, &OpticPlotArea::RightClicked, this, &Toptic::PlotRightClicked);
  connect(plot_, &OpticPlotArea::Moved, this, &Toptic::PlotMoved);
  connect(plot_, &OpticPlotArea::DragStarted, this, &Toptic::PlotDragStarted);
  connect(plot_, &OpticPlotArea::DoubleClicked, this, &Toptic::PlotDoubleClicked);
  stripName_ = new QLabel(this);
  stripName_->setObjectName(QStringLiteral("labstrip"));
  // Over the empty plot until optics are computed (the start dialog was cancelled).
  hint_ = new QLabel(QStringLiteral("No optics computed yet: press \"Start\" and choose where the optics start."), plot_);
  hint_->setObjectName(QStringLiteral("labhint"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->hide();

  for (size_t i = 0; i < kViewButtons.size(); ++i) {
    QPushButton* b = AddButton(this, kViewButtons[i].name, kViewButtons[i].caption, nullptr);
    const ViewButton action = kViewActions[i];
    connect(b, &QPushButton::clicked, this, [this, action] { View(action); });
    viewButtons_.push_back(b);
  }
  const std::array<std::tuple<const char*, const char*, bool, double>, 4> scaleButtons = {
      {{"butbup", "/\\ B (x)", true, kScaleStep},
       {"butbdn", "\\/ B (x)", true, 1.0 / kScaleStep},
       {"butdup", "/\\ D (y)", false, kScaleStep},
       {"butddn", "\\/ D (y)", false, 1.0 / kScaleStep}}};
  for (const auto& [name, caption, beta, factor] : scaleButtons) {
    QPushButton* b = AddButton(this, name, caption, nullptr);
    // Plain copies, because C++17 does not let a lambda capture structured bindings.
    const bool isBeta = beta;
    const double f = factor;
    connect(b, &QPushButton::clicked, this, [this, isBeta, f] { Scale(isBeta, f); });
    viewButtons_.push_back(b);
  }
  autoButton_ = AddButton(this, "butauto", "auto", nullptr);
  connect(autoButton_, &QPushButton::clicked, this, [this] {
    // Switching to fixed keeps the limits of the last drawing; switching back lets DrawPlot
    // compute them anew.
    autoScale_ = !autoScale_;
    Redraw();
  });
  curveButton_ = AddButton(this, "butdisp", "Disp", nullptr);
  connect(curveButton_, &QPushButton::clicked, this, [this] {
    secondCurve_ = secondCurve_ == SecondCurve::kDispersion ? SecondCurve::kOrbit : SecondCurve::kDispersion;
    Redraw();
  });
  QPushButton* save = AddButton(this, "butsave", "save", nullptr);
  connect(save, &QPushButton::clicked, this, [this] {
    // The envelope drawing takes no reference curve, so "save" and "clear" do nothing while it is
    // shown.
    if (envelope_.show) return;
    // column0_ holds the points DrawPlot kept from its last drawing, so the reference is the curve
    // now on screen and outlasts the next run.
    reference_ = column0_;
    Redraw();
  });
  QPushButton* clear = AddButton(this, "butclear", "clear", nullptr);
  connect(clear, &QPushButton::clicked, this, [this] {
    if (envelope_.show) return;
    reference_.clear();
    Redraw();
  });
  viewButtons_.insert(viewButtons_.end(), {autoButton_, curveButton_, save, clear});

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("ParamTable"));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->setDefaultSectionSize(17);
  QFont small = table_->font();
  small.setPointSize(8);
  table_->setFont(small);

  // Under the plot: the variable buttons and the knob frames (made at Open, on the lattice).
  knobArea_ = new QWidget(this);
  knobArea_->setObjectName(QStringLiteral("knobarea"));

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("butpanel"));
  auto* grid = new QGridLayout(panel_);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(3);
  // Five to a row. The null entry leaves its cell empty, which puts Exit in the last column of the
  // third row. Three buttons are also kept as members because later code changes their caption or
  // visibility.
  const std::array<QPushButton*, 15> buttons = {
      AddButton(panel_, "butstart", "Start", &Toptic::StartClick),
      AddButton(panel_, "butmom", "Momentum", &Toptic::MomentumClick),
      AddButton(panel_, "butenv", "Envelope", &Toptic::EnvelopeClick),
      AddButton(panel_, "butmatch", "Matching", &Toptic::MatchingClick),
      AddButton(panel_, "buttune", "TuneMatrix", &Toptic::TuneMatrixClick),
      AddButton(panel_, "butplot", "-> Plot", &Toptic::PlotClick),
      AddButton(panel_, "butomk", "write OMK", &Toptic::OmkClick),
      AddButton(panel_, "buttxt", "->txt", &Toptic::TxtClick),
      AddButton(panel_, "butgp", "->GP", &Toptic::GpClick),
      AddButton(panel_, "butprint", "Print", &Toptic::PrintClick),
      linearButton_ = AddButton(panel_, "butlin", " linear  ", &Toptic::LinearClick),
      kickerButton_ = AddButton(panel_, "butkick", "Kicker OFF", &Toptic::KickerClick),
      importButton_ = AddButton(panel_, "butimpq", "import Q", &Toptic::ImportQClick),
      nullptr,
      AddButton(panel_, "butexit", "Exit", &Toptic::ExitClick)};
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i]) grid->addWidget(buttons[i], static_cast<int>(i / 5), static_cast<int>(i % 5));
  }
}

// The matching window, modal to this one; it reads its settings and the lattice's candidate
// knobs when it is made, and writes the settings back when it closes.
void Toptic::MatchingClick() {
  // A second click brings the window already made to the front and does not make another.
  if (match_) {
    match_->raise();
    return;
  }
  match_ = new TMatch(workspace_, boxes_, this, this);
  match_->setObjectName("TMatch");
  match_->setAttribute(Qt::WA_DeleteOnClose);
  match_->setWindowModality(Qt::WindowModal);
  match_->show();
}

// Results of the matching arrive here. The expressions are evaluated before the bank is refreshed
// and the optics run, so both see elements that follow the new variables. The start position is
// clamped to 0..LatticeCount(), the range of rows in the table.
void Toptic::MatchRedraw(int startPosition, const std::vector<int>&) {
  if (!open_) return;
  session_.table.historyCount = 0;
  ReevaluateAfterVariableChange(workspace_.lattice, &workspace_.diag);
  session_.startPosition = std::clamp(startPosition, 0, workspace_.lattice.LatticeCount());
  if (bank_) bank_->Refresh();
  Run();
}

// Prepares the window for the present lattice. When it is already open it just comes to the front,
// so work under way is not reset. The order matters: table and session first, then the saved
// variables, then the knobs that can change them, and the start dialog last.
void Toptic::Open() {
  if (open_) {
    raise();
    activateWindow();
    return;
  }
  LatticeModel& model = workspace_.lattice;
  SettingsStore& settings = workspace_.settings;
  AllocateOpticsTable(session_.table, model);
  session_.table.historyCount = 0;
  session_.table.columnCount = 1;
  session_.table.computed = false;
  session_.options = OpticsRunOptions{};
  // The other options return to their defaults; the momentum setting is carried over from the last
  // Close.
  session_.options.momentumSetting = settings.GetSetting("optic/dpmult");
  session_.state.nonlinearKicks = false;
  session_.state.kickerOn = false;
  session_.startPosition = 0;
  linearButton_->setText(QStringLiteral(" linear  "));
  kickerButton_->setText(QStringLiteral("Kicker OFF"));
  // A matrix measured on an earlier lattice must not serve a Set on this one.
  tuneMatrix_ = TuneMatrix{};
  view_ = FullOpticsView(LatticeLength(model));
  // The end of the lattice: positions run from 0 to LatticeCount(), one more than the count.
  selected_ = model.LatticeCount();
  stripName_->clear();  // a name under the plot belongs to the lattice shown before
  autoScale_ = true;
  secondCurve_ = SecondCurve::kDispersion;
  reference_.clear();
  sampler_.Clear();
  envelope_ = EnvelopeSettings{};
  ReadEnvelopeSettings(envelope_, settings);
  // Copied before a knob or variable button exists, so that Close can return to the values found
  // here.
  savedVariables_ = model.variables;
  EvaluateAllElementExpressions(model, &workspace_.diag);

  // Knobs and variable buttons of this lattice.
  delete knobs_;
  delete variables_;
  // The old widgets are deleted above, before this assignment destroys the bank they refer to. The
  // new ones follow it, since they take the new bank by reference.
  bank_ = std::make_unique<KnobBank>(model, workspace_.log, knobOwner_, &workspace_.diag);
  variables_ = new VariableButtons(*bank_, model, knobArea_);
  variables_->setObjectName(QStringLiteral("varbuttons"));
  if (!variables_->Build()) variables_->hide();
  connect(variables_, &VariableButtons::EditVariable, this, &Toptic::VariableEditRequested);
  knobs_ = new KnobRow(*bank_, model, boxes_, knobArea_);
  knobs_->setObjectName(QStringLiteral("knobrow"));
  // Looked up once per Open: a directory made later shows the button at the next Open.
  importButton_->setVisible(std::filesystem::is_directory(StrengthImportDirectory(model)));

  // Window size from the settings; 80 % of the screen when unusable. Unplaced, it opens at the
  // left edge, vertically centred, so that the tune diagram at the top right of the screen
  // does not cover the parameter table.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  int width = settings.GetSettingInt("optic/width").value_or(0);
  int height = settings.GetSettingInt("optic/height").value_or(0);
  // A missing setting counts as 0 and so fails the minimum of 300. On a screen 1920 pixels wide
  // the replacement is 1536.
  if (width < 300 || height < 300 || width > screen.width() || height > screen.height()) {
    width = screen.width() * 8 / 10;
    height = screen.height() * 8 / 10;
  }
  int left = settings.GetSettingInt("optic/left").value_or(-1);
  int top = settings.GetSettingInt("optic/top").value_or(-1);
  if (left < 0 || top < 0) {
    left = screen.left();
    top = screen.top() + (screen.height() - height) / 2;
  }
  setGeometry(PlaceInside(QRect(left, top, width, height), screen));
  // Set before the calls below, since Redraw and the redraw in resizeEvent do nothing while it is
  // false.
  open_ = true;
  show();
  LayOutControls();
  Redraw();
  // Opens the start dialog over a window that is already complete. The first run comes from its
  // Applied signal; after a cancel the hint stays.
  StartClick();
}

// The button panel has a fixed height at the bottom, the knob area stands above it, the table
// takes a fixed width on the right, and the plot gets the rest. It may run before Open or after
// Close, so the knob widgets are tested for null.
void Toptic::LayOutControls() {
  const int tableWidth = session_.options.momentumMode ? kMomentumTableWidth : kTableWidth;
  const int plotWidth = std::max(kMinPlotWidth, width() - tableWidth);
  const bool hasVariables = variables_ && variables_->ButtonCount() > 0;
  // In a window 1000 by 700 without variables or momentum mode, the knobs begin at 700 - 120 - 150
  // = 430, and the plot below the buttons is 430 - 22 - 16 = 392 high and 810 wide.
  const int knobTop = height() - kPanelHeight - kKnobRowHeight - (hasVariables ? kVariableRowHeight : 0);
  const int plotTop = kViewButtonHeight;
  const int plotHeight = std::max(100, knobTop - plotTop - kStripNameHeight);
  // 15 is the number of entries BuildControls puts in viewButtons_. The integer division can leave
  // up to 14 pixels free on the right.
  const int buttonWidth = plotWidth / 15;
  for (size_t i = 0; i < viewButtons_.size(); ++i) {
    viewButtons_[i]->setGeometry(static_cast<int>(i) * buttonWidth, 0, buttonWidth, kViewButtonHeight);
  }
  stripName_->setGeometry(0, plotTop + plotHeight, plotWidth, kStripNameHeight);
  plot_->setGeometry(0, plotTop, plotWidth, plotHeight);
  // Uses what the plot left over and not tableWidth: in a window 300 wide the plot keeps its
  // minimum of 200 and the table shrinks to 100.
  table_->setGeometry(plotWidth, 0, width() - plotWidth, height() - kPanelHeight);
  knobArea_->setGeometry(0, knobTop, plotWidth, height() - kPanelHeight - knobTop);
  if (variables_ && hasVariables) {
    variables_->LayOut(plotWidth);
    variables_->move(0, 0);
  }
  if (knobs_) {
    knobs_->LayOut(plotWidth, kKnobRowHeight);
    // Relative to knobArea_, so the row starts at 0 or just below the variable buttons.
    knobs_->move(0, hasVariables ? kVariableRowHeight : 0);
  }
  panel_->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}

void Toptic::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout goes first, because DrawPlot takes the size of its picture from plot_.
  LayOutControls();
  if (open_) Redraw();
}

// The points follow the section in view and the width in pixels. The text and gnuplot outputs use
// the same sampling; the lower bound of 1 covers a plot without width.
FineSamplingOptions Toptic::Sampling() const { return ViewSampling(view_, std::max(1, plot_->width())); }

void Toptic::FitTableToLattice() {
  const LatticeModel& model = workspace_.lattice;
  // An element edited to another length: the s axis ends at the new end of the lattice.
  const double length = LatticeLength(model);
  if (length != view_.length) SetViewLength(view_, length);
  // A column holds LatticeCount() + 1 rows. If that still fits, the results and the selection
  // stay.
  if (session_.table.columns[0].size() == static_cast<size_t>(model.LatticeCount() + 1)) return;
  AllocateOpticsTable(session_.table, model);
  // From here on, what was indexed by old positions or drawn from them is dropped together:
  // results, samples, reference, view and selection. The start position survives, cut to the new
  // length, so that Run can use it.
  session_.table.historyCount = 0;
  session_.table.columnCount = 1;
  session_.startPosition = std::min(session_.startPosition, model.LatticeCount());
  sampler_.Clear();
  reference_.clear();
  column0_.clear();
  view_ = FullOpticsView(LatticeLength(model));
  selected_ = model.LatticeCount();
  stripName_->clear();
}

// The table is fitted before the run that uses it. A failed run beeps and still goes on to
// AfterRun, so that the table can show the unsolved column in red.
void Toptic::Run() {
  FitTableToLattice();
  const OpticsRunReport report = OpticsRun(session_, workspace_.lattice, session_.startPosition);
  if (report.AnyFailed()) boxes_.Beep();
  AfterRun();
}

// The common end of a run, whether started here or by a knob.
void Toptic::AfterRun() {
  // The reference is a single curve set, so it goes when several momentum columns are drawn.
  if (session_.table.columnCount > 1) reference_.clear();
  // The diagram is hidden when it cannot be updated from this table. Both the input and the
  // callback are optional, hence the tests.
  if (tuneDiagram_ && !UpdateTuneDiagram(*tuneDiagram_, session_.table) && hideTuneDiagram_) hideTuneDiagram_();
  Redraw();
  emit OpticsComputed();
}

// For changes made elsewhere. Before the first run it does nothing, so an edit does not start
// optics from a point nobody has chosen.
void Toptic::LatticeValuesChanged() {
  if (!open_ || session_.table.historyCount == 0) return;
  if (bank_) bank_->Refresh();
  Run();
}

void Toptic::Redraw() {
  if (!open_) return;
  FitTableToLattice();
  DrawPlot();
  FillTable();
}

// Draws off screen and hands the finished picture to the plot area, from which PrintClick takes it
// again. Without results the picture stays white under the hint.
void Toptic::DrawPlot() {
  const QSize size = plot_->size();
  // QPainter cannot paint on a null image, so an empty plot area gets a picture of one pixel.
  QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (session_.table.historyCount > 0) {
    const LatticeModel& model = workspace_.lattice;
    const std::vector<ColumnCurves>& curves =
        sampler_.Sample(session_.table, model, session_.state.nonlinearKicks, Sampling());
    // Kept beyond this drawing: the envelope is computed from these points and "save" copies them.
    column0_ = curves.empty() ? std::vector<SamplePoint>{} : curves.back().points;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QtCanvas canvas(painter);
    if (envelope_.show) {
      const std::vector<EnvelopePoint> beam = BeamEnvelope(column0_, envelope_);
      // Fixed limits stay as the last automatic drawing or the scale buttons left them.
      if (autoScale_) envelopeScales_ = AutoEnvelopeScales(beam);
      EnvelopePlotView v{view_.Min(), view_.Max(), envelopeScales_, -1.0};
      const int p = std::clamp(selected_, 0, model.LatticeCount());
      // The envelope view wants the selected location as a path length, so the position is looked
      // up in the s row of the table.
      v.selectedS = session_.table.columns[0][static_cast<size_t>(p)][kRowS];
      DrawEnvelopePlot(canvas, size.width(), size.height(), 1, v, beam);
    } else {
      if (autoScale_) scales_ = AutoPlotScales(session_.table, curves);
      OpticsPlotView v;
      v.sMin = view_.Min();
      v.sMax = view_.Max();
      v.scales = scales_;
      v.secondCurve = secondCurve_;
      v.startPosition = session_.startPosition;
      v.selectedPosition = selected_;
      // The strip from the image kept per zoom: a knob step redraws only the curves.
      const StripDrawer strip = [&](const OpticsPlotGeometry& g, const std::vector<StripItem>& items) {
        // Uses the painter underneath the canvas, so strip and curves land in the same image.
        stripCache_.Draw(painter, g, items);
      };
      // The returned geometry is kept because the mouse code maps pixels back to the lattice with
      // it; it must belong to the picture on screen.
      geometry_ = DrawOpticsPlot(canvas, OpticsPlotFrame{size.width(), size.height(), 1, false, true}, v,
                                 {model, session_.table, curves, reference_, strip});
    }
  }
  plot_->SetPicture(std::move(image));
  hint_->setGeometry(plot_->rect());
  hint_->setVisible(session_.table.historyCount == 0);
  autoButton_->setText(autoScale_ ? QStringLiteral("auto") : QStringLiteral("fixed"));
  curveButton_->setText(secondCurve_ == SecondCurve::kDispersion ? QStringLiteral("Disp") : QStringLiteral("Orb"));
}

void Toptic::FillTable() {
  const LatticeModel& model = workspace_.lattice;
  if (session_.table.historyCount == 0) {
    table_->clear();
    table_->setRowCount(0);
    return;
  }
  const std::vector<ParameterRow> rows = ParameterTable(session_.table, session_.options, model, selected_);
  const int columns = session_.table.columnCount;
  table_->setRowCount(static_cast<int>(rows.size()));
  // Label and unit come first, then one column per momentum: three momenta give five columns.
  table_->setColumnCount(2 + columns);
  for (size_t r = 0; r < rows.size(); ++r) {
    const ParameterRow& row = rows[r];
    const int ri = static_cast<int>(r);
    // Status labels are pale yellow, and rows flagged as location are a darker grey than the
    // others.
    const QColor labelColour = row.rowClass == ParameterRowClass::kStatus ? QColor(255, 255, 225)
                               : row.location                              ? QColor(128, 128, 128)
                                                                           : QColor(192, 192, 192);
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem(ToQt(c == 0 ? row.label : row.unit));
      item->setBackground(labelColour);
      // The table owns the item and deletes the one it replaces, so refilling does not pile up
      // items.
      table_->setItem(ri, c, item);
    }
    for (int c = 0; c < columns && c < static_cast<int>(row.cells.size()); ++c) {
      auto* item = new QTableWidgetItem(ToQt(row.cells[static_cast<size_t>(c)]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The numbers take the colours of the curves in the same column, so that they can be matched
      // with the lines in the plot.
      const CurveColours colours = OpticsColourSet(c);
      if (row.rowClass == ParameterRowClass::kStatus) {
        item->setBackground(session_.table.summaries[static_cast<size_t>(c)].solved ? Qt::green : Qt::red);
      } else {
        item->setBackground(Qt::white);
        const Rgb text = row.rowClass == ParameterRowClass::kHorizontal ? colours.betaX
                         : row.rowClass == ParameterRowClass::kVertical ? colours.betaY
                                                                         : colours.dispersionX;
        item->setForeground(ToQColor(text));
      }
      table_->setItem(ri, 2 + c, item);
    }
  }
  table_->resizeColumnsToContents();
}

void Toptic::View(ViewButton button) {
  ApplyViewButton(view_, button);
  Redraw();
}

// Changes the limit of the curve now shown: an envelope axis, beta, or whichever of orbit and
// dispersion is the second curve. The limits of hidden curves stay as they are.
void Toptic::Scale(bool beta, double factor) {
  if (envelope_.show) {
    (beta ? envelopeScales_.sigmaXMax : envelopeScales_.sigmaYMax) *= factor;
  } else if (beta) {
    scales_.betaMax *= factor;
  } else if (secondCurve_ == SecondCurve::kOrbit) {
    scales_.orbitMaxMm *= factor;
  } else {
    scales_.dispersionMax *= factor;
  }
  // Automatic scaling would overwrite the new limit in the Redraw below.
  autoScale_ = false;
  Redraw();
}

// open() returns at once, so the answer comes by signal. Apply leaves the dialog open and can
// bring several runs from one dialog, which deletes itself when closed.
void Toptic::StartClick() {
  auto* dialog = new Tstartsel(workspace_.lattice, session_.options, boxes_, Tstartsel::kOpticsMode, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &Tstartsel::Applied, this, [this](int position) {
    session_.startPosition = position;
    Run();
  });
  dialog->open();
}

void Toptic::MomentumClick() {
  auto* dialog = new TsetMomentum(session_.options, boxes_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &TsetMomentum::Applied, this, [this] {
    // Momentum mode changes the width of the table and with it the plot, so the layout must be
    // right before Run draws.
    LayOutControls();
    Run();
  });
  dialog->open();
}

void Toptic::EnvelopeClick() {
  auto* dialog = new TsetEnvel(envelope_, session_.table.summaries[0], workspace_.settings, boxes_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &TsetEnvel::Applied, this, [this] {
    // The envelope follows from curves already sampled, so a redraw is enough. Automatic scaling
    // comes back on because limits fixed for the former beam may not fit the new one.
    autoScale_ = true;
    Redraw();
  });
  dialog->open();
}

void Toptic::TuneMatrixClick() {
  // Called by the dialog after it has changed strengths or measured. The bank is refreshed first
  // so that the knobs show the strengths the optics were computed with.
  auto* dialog = new TtuneMatrix(session_, workspace_, tuneMatrix_, boxes_, [this] {
    if (bank_) bank_->Refresh();
    Redraw();
    emit OpticsComputed();
  }, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  // open() does not block, so the first measurement starts with the dialog already shown.
  dialog->Measure();
}

void Toptic::OmkClick() {
  if (OpticsMarkerPositions(workspace_.lattice).empty()) {
    boxes_.Information(this, QStringLiteral("This lattice has no optics markers: there is nothing to overwrite."));
    return;
  }
  auto* dialog = new TWOMK(workspace_.lattice, session_.table, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void Toptic::TxtClick() {
  OpticsOutputOptions options;
  // Takes the sampling of the plot, so the file follows the section in view and the plot's width
  // in pixels.
  options.sampling = Sampling();
  options.nonlinearKicks = session_.state.nonlinearKicks;
  const OpticsOutputResult result = WriteOpticsText(session_.table, workspace_.lattice, options, workspace_.log);
  if (result.ok) boxes_.Information(this, ToQt(result.message));
}

void Toptic::GpClick() {
  OpticsOutputOptions options;
  options.sampling = Sampling();
  options.nonlinearKicks = session_.state.nonlinearKicks;
  const OpticsOutputResult result = WriteGnuplotFiles(session_.table, workspace_.lattice, options, workspace_.log);
  if (result.ok) boxes_.Information(this, ToQt(result.message));
}

// Draws the present view a second time, into a recording for the metafile. There is no automatic
// scaling here: the limits are those of the last drawing, so file and screen agree.
void Toptic::PlotClick() {
  RecordingCanvas recording(QtTextMeasure());
  const int w = plot_->width();
  const int h = plot_->height();
  const std::vector<ColumnCurves>& curves =
      sampler_.Sample(session_.table, workspace_.lattice, session_.state.nonlinearKicks, Sampling());
  std::string suffix = "_beta";
  if (envelope_.show) {
    suffix = "_envel";
    const int p = std::clamp(selected_, 0, workspace_.lattice.LatticeCount());
    DrawEnvelopePlot(recording, w, h, kMetafileFactor,
                     {view_.Min(), view_.Max(), envelopeScales_, session_.table.columns[0][static_cast<size_t>(p)][kRowS]},
                     BeamEnvelope(column0_, envelope_));
  } else {
    OpticsPlotView v{view_.Min(), view_.Max(), scales_, secondCurve_, session_.startPosition, selected_};
    DrawOpticsPlot(recording, OpticsPlotFrame{w, h, kMetafileFactor, false, true}, v,
                   {workspace_.lattice, session_.table, curves, reference_});
  }
  const std::string path = OpticsOutputBase(workspace_.lattice, "") + suffix + ".wmf";
  // The recorded size is the plot times the factor: 800 by 400 pixels become 6400 by 3200 units.
  const ExportResult result = ExportMetafileSet({recording, w * kMetafileFactor, h * kMetafileFactor, kMetafileFactor}, path);
  // Files that could not be written are named in the log; the message box is kept for success.
  for (const std::string& failed : result.failed) workspace_.log.Log(kLogPlain, "could not write " + failed);
  if (result.ok()) boxes_.Information(this, ToQt("Picture saved to Metafile " + path));
}

void Toptic::PrintClick() {
  QPrinter printer;
  if (!boxes_.SetUpPrinter(this, printer)) return;
  // Prints the picture last drawn and does not draw again, so the paper shows what the screen
  // shows.
  QImage picture = plot_->Picture();
  QPainter painter;
  if (!painter.begin(&printer)) return;
  const QRect page = painter.viewport();
  // The largest size that fits the page without distortion: a picture of 800 by 400 on a page of
  // 4800 by 6600 becomes 4800 by 2400.
  const QSize scaled = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(page.topLeft(), scaled), picture);
  painter.end();
}

// The caption names the state in force, not what a click would bring. DrawPlot hands the same flag
// to the sampler, so the curves between the table's positions match the run.
void Toptic::LinearClick() {
  session_.state.nonlinearKicks = !session_.state.nonlinearKicks;
  linearButton_->setText(session_.state.nonlinearKicks ? QStringLiteral("nonlinear") : QStringLiteral(" linear  "));
  Run();
}

// As with the linear button, the caption tells the present state, and the optics are run again at
// once.
void Toptic::KickerClick() {
  session_.state.kickerOn = !session_.state.kickerOn;
  kickerButton_->setText(session_.state.kickerOn ? QStringLiteral("Kicker ON") : QStringLiteral("Kicker OFF"));
  Run();
}

void Toptic::ImportQClick() {
  const std::optional<std::vector<std::string>> lines =
      AskStrengthFileLines(this, dialogs_, boxes_, workspace_.lattice, QStringLiteral("import quadrupole strengths"));
  // No lines, no change: the lattice and the results stay as they are.
  if (!lines) return;
ImportQuadrupoleStrengths(workspace_.lattice, *lines);
  // Strengths were changed behind the knobs, so the bank takes them over before the new optics are
  // shown.
  if (bank_) bank_->Refresh();
  Run();
}

void Toptic::ExitClick() {
  if (Close()) hide();
}

// Settles what becomes of the changes, stores the window settings and takes down what Open built.
// Returns false if the user cancels, and then nothing has been stored or deleted. A second call on
// a closed window returns true without asking.
bool Toptic::Close() {
  if (!open_) return true;
  LatticeModel& model = workspace_.lattice;
  const Answer answer = CommitOrRevert(model, confirm_);
  if (answer == Answer::kCancel) return false;
  // Without a yes the variables saved by Open return, and the expressions are evaluated again so
  // that the elements depending on them follow.
  if (answer != Answer::kYes) {
    model.variables = savedVariables_;
    EvaluateAllElementExpressions(model, &workspace_.diag);
  }
  SettingsStore& settings = workspace_.settings;
  settings.SetSetting("optic/width", width());
  settings.SetSetting("optic/height", height());
  // The client rectangle, as Open puts it back (x() and y() would be the frame's corner).
  settings.SetSetting("optic/left", geometry().x());
  settings.SetSetting("optic/top", geometry().y());
  settings.SetSetting("optic/dpmult", session_.options.momentumSetting);
  delete knobs_;
  // Set to null because the window itself lives on: LayOutControls can still run after this and
  // tests these pointers.
  knobs_ = nullptr;
  delete variables_;
  variables_ = nullptr;
  bank_.reset();
  sampler_.Clear();
  if (hideTuneDiagram_) hideTuneDiagram_();
  // Cleared before the signal, so a listener that calls back finds the window closed and starts no
  // run.
  open_ = false;
  emit OpticsComputed();
  return true;
}

void Toptic::closeEvent(QCloseEvent* event) {
  if (Close()) {
    event->accept();
  } else {
    // The question was cancelled, so the window stays open.
    event->ignore();
  }
}

void Toptic::PlotRightClicked(QPoint at) {
  // geometry_ comes from the optics drawing; the envelope drawing does not update it, so clicks
  // there cannot be mapped.
  if (envelope_.show || session_.table.historyCount == 0) return;
  // From pixel to path length s, and from there to the nearest position in the table.
  selected_ = NearestPosition(session_.table, geometry_.curves.ToWorldX(at.x()));
  Redraw();
}

// Finds the lattice position of the magnet symbol under a point, for the name display, the double
// click and the drag alike. Empty outside the strip, in envelope mode and without results.
std::optional<int> Toptic::StripPositionAt(QPoint at) const {
  if (envelope_.show || session_.table.historyCount == 0) return std::nullopt;
  if (at.y() < geometry_.strip.top || at.y() > geometry_.strip.bottom) return std::nullopt;
  // The symbol nearest to the pointer, within 2 pixels; of symbols equally near the narrowest,
  // so that a short magnet between long drifts can be hit.
  std::optional<int> best;
  // One more than the reach: the strict comparison below lets distances of 0, 1 and 2 through.
  int bestDistance = 3;
  int bestWidth = 0;
  for (const StripItem& item : MagnetStripItems(workspace_.lattice, view_.Min(), view_.Max())) {
    // Ordered by min and max, so the distance is right whichever end of the item comes first in
    // pixels.
    const int x0 = std::min(geometry_.curves.ToPixelX(item.sFrom), geometry_.curves.ToPixelX(item.sTo));
    const int x1 = std::max(geometry_.curves.ToPixelX(item.sFrom), geometry_.curves.ToPixelX(item.sTo));
    const int distance = at.x() < x0 ? x0 - at.x() : at.x() > x1 ? at.x() - x1 : 0;
    // With the pointer at pixel 50 and symbols over 10 to 50 and 50 to 52, both distances are 0,
    // and the second wins with a width of 2 against 40, in whichever order they come.
    if (distance < bestDistance || (distance == bestDistance && best && x1 - x0 < bestWidth)) {
      best = item.position;
      bestDistance = distance;
      bestWidth = x1 - x0;
    }
  }
  return best;
}

void Toptic::PlotMoved(QPoint at) {
  const std::optional<int> position = StripPositionAt(at);
  // Away from the symbols the name is cleared, so the label does not keep the last magnet.
  stripName_->setText(position ? ToQt(workspace_.lattice.lattice[static_cast<size_t>(*position)].name) : QString());
}

void Toptic::PlotDoubleClicked(QPoint at) {
  const std::optional<int> position = StripPositionAt(at);
  if (!position) return;
  const int element = workspace_.lattice.lattice[static_cast<size_t>(*position)].element;
  // The bank gets the element before the request goes out, so that it has dealt with it by the
  // time an editor opens.
  if (bank_) bank_->FreeElement(element);
  emit ElementEditRequested(element);
}

// The point is where the button went down, not where the pointer is now, so the magnet pressed is
// the one dragged.
void Toptic::PlotDragStarted(QPoint from) {
  const std::optional<int> position = StripPositionAt(from);
  if (!position) return;
  // The drag carries the element index and not the lattice position, since strengths belong to the
  // element.
  StartKnobDrag(plot_, {KnobDragKind::kElement, workspace_.lattice.lattice[static_cast<size_t>(*position)].element});
}

}  // namespace zan
