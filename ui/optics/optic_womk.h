// TWOMK ("Overwrite Markers ?"): one ticked check box per OpticsMarker of the lattice; "OK"
// stores the optics of the current run into the ticked ones.
#pragma once

#include <QDialog>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/output/optics_table.h"

class QCheckBox;

namespace zan {

class TWOMK : public QDialog {
  Q_OBJECT

 public:
  TWOMK(LatticeModel& model, const OpticsTable& table, QWidget* parent = nullptr);

 private:
  void Ok();

  LatticeModel& model_;
  const OpticsTable& table_;
  std::vector<int> positions_;
  std::vector<QCheckBox*> boxes_;
};

}  // namespace zan
