// TFormEdit ("Editor"), the lattice editor: the element and variable list, the segment list,
// beam energy, default apertures, the title, and the whole-lattice operations (set all
// apertures, invert all dipole polarities). Clicking a line asks for the dialog that edits it;
// LatticeEditors connects those requests to the dialogs.
#pragma once

#include <QWidget>

#include "core/workspace.h"
#include "ui/common/message_boxes.h"

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace zan {

class NumericEdit;

// Width the editor opens with [px]; the element setup opens beside it.
inline constexpr int kLatticeEditorWidth = 900;

class TFormEdit : public QWidget {
  Q_OBJECT

 public:
  TFormEdit(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);

  // OpenLatticeEditor: fills both lists, shows energy, default apertures and title, and shows
  // the window.
  void OpenLatticeEditor();

  // Rebuilds both lists from the model (after a dialog changed definitions), keeping the view.
  void FillLists();

 signals:
  void NewElementRequested();
  void ElementRequested(int definition);
  void VariableRequested(int variable);
  void SegmentRequested(int segment);  // -1: "-- new entry --"
  // "Exit" was pressed: the title is taken over; the listing and the segment box follow.
  void Exited();

 private:
  void BuildControls();
  void ElementLineClicked(QListWidgetItem* item);
  void SegmentLineClicked(QListWidgetItem* item);
  void SetAllAperturesClick();
  void InvertPolaritiesClick();
  void ExitClick();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  QListWidget* elements_ = nullptr;
  QListWidget* segments_ = nullptr;
  NumericEdit* energy_ = nullptr;
  NumericEdit* apertureX_ = nullptr;
  NumericEdit* apertureY_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
};

}  // namespace zan
