// The lattice editors of the main window and how they work together: the lattice editor
// (TFormEdit) with its dialogs for creating elements (TEditElemCreate), setting them up
// (TEditElemSet) and editing segments (TEditSegSet), and the text editor (TFormTxtEdt). Each
// window is created on first use. The lattice editor's "Exit" regenerates the listing form
// that the text editor prints and refills the main window's segment box.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "ui/common/message_boxes.h"

class QComboBox;

namespace zan {

class TEditElemCreate;
class TEditElemSet;
class TEditSegSet;
class TFormEdit;
class TFormTxtEdt;
class TMenu;

class LatticeEditors : public QObject {
  Q_OBJECT

 public:
  // `segmentBox` is the main window's comboSeg.
  LatticeEditors(Workspace& workspace, MessageBoxes& boxes, QComboBox* segmentBox, QObject* parent = nullptr);
  ~LatticeEditors() override;

  // Makes the main window's "Editor", "ZAN Editor" and "Text Editor" entries open the editors,
  // and lets the main window update its controls when an editor replaced the lattice.
  void Install(TMenu& menu);

  void OpenLatticeEditor();
  void OpenTextEditor();

  // The windows, created on first use.
  TFormEdit& LatticeEditor();
  TEditElemCreate& ElementCreation();
  TEditElemSet& ElementSetup();
  TEditSegSet& SegmentEditor();
  TFormTxtEdt& TextEditor();

  // The listing form as the lattice editor's last "Exit" left it.
  const std::vector<std::string>& Listing() const { return listing_; }

 signals:
  // The lattice was read anew from the text editor, or restored: flags and segments changed.
  void LatticeReplaced();

 private:
  void LatticeEditorExited();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  QComboBox* segmentBox_;
  std::vector<std::string> listing_;
  std::unique_ptr<TFormEdit> latticeEditor_;
  std::unique_ptr<TEditElemCreate> elementCreation_;
  std::unique_ptr<TEditElemSet> elementSetup_;
  std::unique_ptr<TEditSegSet> segmentEditor_;
  std::unique_ptr<TFormTxtEdt> textEditor_;
};

}  // namespace zan
