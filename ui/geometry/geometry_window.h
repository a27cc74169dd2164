// TGeometry ("Geometry"): the floor plan of the lattice. A parameter table (start point and
// direction, drawing sizes), switches for the orbit, the path vertices, automatic centering and
// the aspect ratio, buttons for the view (full, pan, steps along the path), the picture export
// (NAME_geometry.wmf), the three tables ("---> Data") and reference floor plans read back
// ("<-- Data"). The drawing area "geo" zooms to a rectangle dragged with the mouse.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "core/workspace.h"
#include "studies/geometry/geometry_study.h"

class QCheckBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace zan {

class FileDialogs;
class GeometryArea;

class TGeometry : public QWidget {
  Q_OBJECT

 public:
  TGeometry(Workspace& workspace, FileDialogs& dialogs, QWidget* parent = nullptr);
  ~TGeometry() override;

  // Reads the settings, fills the table, forgets the reference files, computes everything and
  // shows the full view.
  void Open();

  const GeometryStudy& Study() const { return study_; }
  // "---> WMF": returns the metafile's path, empty when it could not be written.
  std::string ExportPicture();
  // "---> Data": the paths of the tables written.
  std::vector<std::string> WriteTables();
  // The drawing as on the screen.
  QImage Picture() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class GeometryArea;
  void BuildControls();
  void FillTable();
  void CellChanged(QTableWidgetItem* item);
  void ReadReference();
  void Redraw();
  void StoreSettings();

  Workspace& workspace_;
  FileDialogs& dialogs_;
  GeometryStudy study_;
  GeometryArea* area_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QCheckBox* orbit_ = nullptr;
  QCheckBox* markers_ = nullptr;
  QCheckBox* centre_ = nullptr;
  QCheckBox* aspect_ = nullptr;
  bool filling_ = false;
};

}  // namespace zan
