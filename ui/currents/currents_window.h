// TCurrents ("Currents"): the power supplies of the lattice with the number of magnets each
// feeds and their mean current (cgrid), the magnets of the selected supply (pgrid), and the
// snapshot (".snap") and device (".dev") exports with their messages (memlog). Rebuilt from the
// working element table every time it opens.
#pragma once

#include <QWidget>
#include <string>

#include "core/workspace.h"
#include "studies/currents/currents_export.h"
#include "studies/currents/currents_table.h"

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace zan {

class TCurrents : public QWidget {
  Q_OBJECT

 public:
  explicit TCurrents(Workspace& workspace, QWidget* parent = nullptr);

  // BuildCurrentTable and show; stays hidden and returns false when the lattice has not both
  // side files.
  bool Open();

  const CurrentTable& Table() const { return table_; }
  // What the exports take from the optics and sextupole windows.
  void SetExportData(const CurrentsExportData& data) { data_ = data; }

  void cgridSelectCell(int row);
  std::string busnapKRFClick();
  std::string Button1Click();

 private:
  void BuildControls();
  void ShowMessages(const std::vector<std::string>& messages);

  Workspace& workspace_;
  CurrentTable table_;
  CurrentsExportData data_;
  QTableWidget* cgrid_ = nullptr;
  QTableWidget* pgrid_ = nullptr;
  QLineEdit* edps_ = nullptr;
  QPlainTextEdit* memlog_ = nullptr;
};

}  // namespace zan
