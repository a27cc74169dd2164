/*
 * Builds the editor windows on demand and wires their signals, so that a change made in one window
 * reaches the others. An accessor creates its window at the first call, connects it once and hands
 * out the same object afterwards. Requests run from the lattice editor to the dialogs, and change
 * signals run back to refill its lists and recolour the segment grid. The text editor acts on the
 * main window instead, through the segment box and LatticeReplaced.
 */
#include "ui/editors/lattice_editors.h"

#include "core/expansion/listing_form.h"
#include "ui/editors/element_create_dialog.h"
#include "ui/editors/element_setup_dialog.h"
#include "ui/editors/lattice_editor.h"
#include "ui/main/segment_box.h"
#include "ui/editors/segment_editor.h"
#include "ui/editors/text_editor.h"
#include "ui/main/zanmenu.h"

namespace zan {

LatticeEditors::LatticeEditors(Workspace& workspace, MessageBoxes& boxes, QComboBox* segmentBox, QObject* parent)
    : QObject(parent), workspace_(workspace), boxes_(boxes), segmentBox_(segmentBox) {}

LatticeEditors::~LatticeEditors() = default;

void LatticeEditors::Install(TMenu& menu) {
  menu.SetToolWindowOpener(ToolWindow::kLatticeEditor, [this] { OpenLatticeEditor(); });
  menu.SetToolWindowOpener(ToolWindow::kTextEditor, [this] { OpenTextEditor(); });
  connect(this, &LatticeEditors::LatticeReplaced, &menu, &TMenu::UpdateMainControls);
}

void LatticeEditors::OpenLatticeEditor() { LatticeEditor().OpenLatticeEditor(); }

void LatticeEditors::OpenTextEditor() { TextEditor().OpenTextEditor(); }

TFormEdit& LatticeEditors::LatticeEditor() {
  if (!latticeEditor_) {
    latticeEditor_ = std::make_unique<TFormEdit>(workspace_, boxes_);
    TFormEdit* editor = latticeEditor_.get();
    // The handlers go through the accessors, so a dialog comes into being only when it is first
    // asked for.
    connect(editor, &TFormEdit::NewElementRequested, this, [this] { ElementCreation().Open(); });
    connect(editor, &TFormEdit::ElementRequested, this, [this](int i) { ElementSetup().EditElement(i); });
    connect(editor, &TFormEdit::VariableRequested, this, [this](int i) { ElementSetup().EditVariable(i); });
    connect(editor, &TFormEdit::SegmentRequested, this, [this](int i) { SegmentEditor().EditSegment(i); });
    connect(editor, &TFormEdit::Exited, this, &LatticeEditors::LatticeEditorExited);
  }
  return *latticeEditor_;
}

TEditElemCreate& LatticeEditors::ElementCreation() {
  if (!elementCreation_) {
    elementCreation_ = std::make_unique<TEditElemCreate>(workspace_, boxes_);
    connect(elementCreation_.get(), &TEditElemCreate::ElementCreated, this, [this](int definition) {
      LatticeEditor().FillLists();
      // A hidden segment editor can be skipped, because EditSegment colours the cells anew when it
      // shows the window again.
      if (segmentEditor_ && segmentEditor_->isVisible()) segmentEditor_->Redraw();
      ElementSetup().EditElement(definition);
    });
    connect(elementCreation_.get(), &TEditElemCreate::VariableCreated, this, [this](int variable) {
      LatticeEditor().FillLists();
      ElementSetup().EditVariable(variable);
    });
  }
  return *elementCreation_;
}

TEditElemSet& LatticeEditors::ElementSetup() {
  if (!elementSetup_) {
    elementSetup_ = std::make_unique<TEditElemSet>(workspace_, boxes_);
    connect(elementSetup_.get(), &TEditElemSet::DefinitionsChanged, this, [this] {
      // Tests the pointers instead of calling the accessors, which would create windows nobody has
      // opened.
      if (latticeEditor_) latticeEditor_->FillLists();
      if (segmentEditor_ && segmentEditor_->isVisible()) segmentEditor_->Redraw();
    });
  }
  return *elementSetup_;
}

TEditSegSet& LatticeEditors::SegmentEditor() {
  if (!segmentEditor_) {
    segmentEditor_ = std::make_unique<TEditSegSet>(workspace_, boxes_);
    connect(segmentEditor_.get(), &TEditSegSet::SegmentsChanged, this, [this] {
      if (latticeEditor_) latticeEditor_->FillLists();
    });
  }
  return *segmentEditor_;
}

TFormTxtEdt& LatticeEditors::TextEditor() {
  if (!textEditor_) {
    // The text editor keeps a reference to listing_, so it prints what the latest
    // LatticeEditorExited stored there. listing_ must outlive the editor; being declared before
    // textEditor_, it is destroyed after it.
    textEditor_ = std::make_unique<TFormTxtEdt>(workspace_, boxes_, listing_);
    connect(textEditor_.get(), &TFormTxtEdt::LatticeTested, this, [this] {
      FillSegmentBox(segmentBox_, workspace_.lattice, true);
      emit LatticeReplaced();
    });
    // Closed follows "Cancel" as well as "OK". After a "Test", "Cancel" puts the earlier lattice
    // back, so the segment box has to be refilled in that case too.
    connect(textEditor_.get(), &TFormTxtEdt::Closed, this, [this] {
      FillSegmentBox(segmentBox_, workspace_.lattice, true);
      emit LatticeReplaced();
    });
  }
  return *textEditor_;
}

// "Exit" of the lattice editor: the listing form for printing, and the segment box refilled
// with no segment chosen, so that the user chooses the segment to expand.
void LatticeEditors::LatticeEditorExited() {
  listing_ = ListingForm(workspace_.lattice);
  FillSegmentBox(segmentBox_, workspace_.lattice, false);
}

}  // namespace zan
