/*
 * Lists the power supplies of the workspace's lattice in one grid and the magnets of the selected
 * supply in another, with two buttons that export files. Open builds the table of supplies on
 * which the selection and the snapshot export rely. A row chosen by mouse or keyboard leads to
 * cgridSelectCell, which looks up that supply's magnets in the lattice at that moment. Both
 * exports collect messages and show them in the log field in place of the former ones.
 */
#include "ui/currents/currents_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/text/format.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& header) {
  auto* grid = new QTableWidget(0, static_cast<int>(header.size()), parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setHorizontalHeaderLabels(header);
  grid->verticalHeader()->hide();
  // The grids are for display: cells cannot be edited, and one whole row at a time is selected.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

// The new item has no owner until setItem hands it to a grid, which deletes it when it is replaced
// or its row is removed.
QTableWidgetItem* Cell(const std::string& text, Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem(ToQt(text));
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  return item;
}

}  // namespace

TCurrents::TCurrents(Workspace& workspace, QWidget* parent) : QWidget(parent, Qt::Window), workspace_(workspace) {
  setObjectName(QStringLiteral("TCurrents"));
  setWindowTitle(QStringLiteral("Currents"));
  // An open currents window does not keep the program running once its other windows are closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  hide();
}

void TCurrents::BuildControls() {
  cgrid_ = MakeGrid(this, "cgrid", {QStringLiteral("Power Supply"), QStringLiteral("N"), QStringLiteral("Current [A]")});
  pgrid_ = MakeGrid(this, "pgrid",
                    {QStringLiteral("Element"), QStringLiteral("Channel"), QStringLiteral("Type"), QStringLiteral("pol"),
                     QStringLiteral("K"), QStringLiteral("I [A]")});
  // A click on the row that is already current does not change the current cell, so clicks are
  // connected as well as cell changes. A click on a new row may fill the magnet grid twice, with
  // the same result.
  connect(cgrid_, &QTableWidget::cellClicked, this, [this](int row, int) { cgridSelectCell(row + 1); });
  connect(cgrid_, &QTableWidget::currentCellChanged, this, [this](int row, int) {
    // Qt reports row -1 when no cell is current, for example after the last row is removed.
    if (row >= 0) cgridSelectCell(row + 1);
  });
  edps_ = new QLineEdit(this);
  edps_->setObjectName(QStringLiteral("edps"));
  edps_->setEnabled(false);
  memlog_ = new QPlainTextEdit(this);
  memlog_->setObjectName(QStringLiteral("memlog"));
  memlog_->setReadOnly(true);
  auto* snap = new QPushButton(QStringLiteral("SNAP export"), this);
  snap->setObjectName(QStringLiteral("busnapKRF"));
  auto* dev = new QPushButton(QStringLiteral("[ dev export ]"), this);
  dev->setObjectName(QStringLiteral("Button1"));
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  exit->setObjectName(QStringLiteral("butex"));
  connect(snap, &QPushButton::clicked, this, [this] { busnapKRFClick(); });
  connect(dev, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(exit, &QPushButton::clicked, this, &QWidget::close);

  auto* right = new QVBoxLayout;
  right->addWidget(edps_);
  right->addWidget(pgrid_, 1);
  right->addWidget(memlog_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(snap);
  buttons->addWidget(dev);
  buttons->addWidget(exit);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(cgrid_, 2);
  layout->addLayout(right, 3);
  resize(900, 500);
}

bool TCurrents::Open() {
  // Without currents there is nothing to list: a window already open is hidden, and false tells
  // the caller that it was not shown.
  if (!workspace_.lattice.flags.currentsAvailable) {
    hide();
    return false;
  }
  table_ = BuildCurrentTable(workspace_.lattice, workspace_.diag, workspace_.log);
  // table_ must be up to date before the row count changes: removing rows can move the current
  // cell and so call cgridSelectCell, which reads table_.
  cgrid_->setRowCount(static_cast<int>(table_.supplies.size()));
  for (int row = 0; row < cgrid_->rowCount(); ++row) {
    const PowerSupplySummary& s = table_.supplies[static_cast<size_t>(row)];
    cgrid_->setItem(row, 0, Cell(s.name, Qt::AlignLeft));
    cgrid_->setItem(row, 1, Cell(std::to_string(s.count), Qt::AlignHCenter));
    cgrid_->setItem(row, 2, Cell(FormatFixed(s.meanCurrent, 8, 3), Qt::AlignRight));
  }
  cgrid_->resizeColumnsToContents();
  // Cleared after the supply grid is filled, so that magnets and a name left from an earlier
  // selection, or set while rows were removed, do not stay on show.
  pgrid_->setRowCount(0);
  edps_->clear();
  show();
  return true;
}

void TCurrents::cgridSelectCell(int row) {
  // Rows count from 1 here, one more than Qt's. With 5 supplies, rows 1 to 5 are taken and row 1
  // reads supplies[0]; rows 0 and 6 leave the name and the magnets as they are.
  if (row < 1 || row > static_cast<int>(table_.supplies.size())) return;
  const std::string& name = table_.supplies[static_cast<size_t>(row - 1)].name;
  edps_->setText(ToQt(name));
  const std::vector<SupplyMagnet> magnets = MagnetsOfSupply(workspace_.lattice, name, workspace_.log);
  pgrid_->setRowCount(static_cast<int>(magnets.size()));
  for (int r = 0; r < pgrid_->rowCount(); ++r) {
    const SupplyMagnet& m = magnets[static_cast<size_t>(r)];
    pgrid_->setItem(r, 0, Cell(m.element, Qt::AlignLeft));
    pgrid_->setItem(r, 1, Cell(m.device, Qt::AlignLeft));
    pgrid_->setItem(r, 2, Cell(m.calibration, Qt::AlignLeft));
    pgrid_->setItem(r, 3, Cell(std::string(1, PolarityCharacter(m.polarity)), Qt::AlignHCenter));
    pgrid_->setItem(r, 4, Cell(FormatFixed(m.strength, 8, 3), Qt::AlignRight));
    pgrid_->setItem(r, 5, Cell(FormatFixed(m.current, 8, 3), Qt::AlignRight));
  }
  pgrid_->resizeColumnsToContents();
}

void TCurrents::ShowMessages(const std::vector<std::string>& messages) {
  memlog_->clear();
  for (const std::string& line : messages) memlog_->appendPlainText(ToQt(line));
}

// The path is returned for callers in code; the button's handler ignores it and the user sees the
// messages.
std::string TCurrents::busnapKRFClick() {
  std::vector<std::string> messages;
  const std::string path = WriteSnapshot(workspace_.lattice, table_, data_, std::string(), messages);
  ShowMessages(messages);
  return path;
}

std::string TCurrents::Button1Click() {
  std::vector<std::string> messages;
  // Unlike the snapshot, this export is not given table_, but works from the lattice and data_.
  const std::string path = WriteDeviceFile(workspace_.lattice, data_, std::string(), messages, workspace_.log);
  ShowMessages(messages);
  return path;
}

}  // namespace zan
