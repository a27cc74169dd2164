/*
 * Drives the dialog that adds an element or a variable to the lattice, through its widgets as a
 * user would. Each test chooses a kind, types a name and presses the button, then looks at the
 * lattice, at the recorded message boxes and, where it matters, at the signal carrying the new
 * index. Refused input must leave the lattice unchanged and send no signal.
 */
#include "ui/editors/element_create_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/editor_test_util.h"
#include "tests/ui/fake_message_boxes.h"

namespace zan {
namespace {

using test::FakeMessageBoxes;

// The dialog is given workspace and boxes and is declared after them, so it is destroyed first.
class ElementCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the dialog opens; the quadrupole test finds the same 30.0 in the new element.
    workspace.lattice.glob.defaultApertureX = 30.0;
    dialog = std::make_unique<TEditElemCreate>(workspace, boxes);
    dialog->Open();
  }
  template <typename T>
  T* Find(const char* name) {
    return test::FindIn<T>(*dialog, name);
  }
  // If the box isn't editable, kind must be the text of one of its entries, otherwise the choice
  // stays as it was.
  void Create(const QString& kind, const char* typed) {
    Find<QComboBox>("ComboKind")->setCurrentText(kind);
    test::TypeInto(Find<QLineEdit>("EditName"), typed);
    QTest::mouseClick(Find<QPushButton>("ButCreate"), Qt::LeftButton);
  }

  Workspace workspace;
  FakeMessageBoxes boxes;
  std::unique_ptr<TEditElemCreate> dialog;
};

// Seventeen kinds take the indices 0 to 16 and Variable follows at 17. Index -1 means that nothing
// is chosen beforehand, which the next test relies on.
TEST_F(ElementCreateTest, KindBoxListsTheKindsAndVariable) {
  EXPECT_EQ(dialog->windowTitle(), "Create an Element");
  auto* kinds = Find<QComboBox>("ComboKind");
  ASSERT_EQ(kinds->count(), 18);
  EXPECT_EQ(kinds->itemText(0), "Drift");
  EXPECT_EQ(kinds->itemText(16), "V-Corrector");
  EXPECT_EQ(kinds->itemText(17), "Variable");
  EXPECT_EQ(kinds->currentIndex(), -1);
}

TEST_F(ElementCreateTest, NoKindChosen) {
  test::TypeInto(Find<QLineEdit>("EditName"), "QF");
  QTest::mouseClick(Find<QPushButton>("ButCreate"), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts(), std::vector<QString>{"Select the type of element!"});
  EXPECT_TRUE(workspace.lattice.definedElements.empty());
}

// The name is put into upper case before it is checked, so the message shows 1QF for the typed
// 1qf.
TEST_F(ElementCreateTest, InvalidNameIsReportedAndCleared) {
  QSignalSpy created(dialog.get(), &TEditElemCreate::ElementCreated);
  Create("Quadrupole", "1qf");
  EXPECT_EQ(boxes.Texts(FakeMessageBoxes::Kind::kError),
            std::vector<QString>{"Invalid element/variable/segment name: 1QF"});
  EXPECT_TRUE(Find<QLineEdit>("EditName")->text().isEmpty());
  EXPECT_TRUE(workspace.lattice.definedElements.empty());
  EXPECT_EQ(created.count(), 0);
}

TEST_F(ElementCreateTest, ElementIsAppendedWithItsDefaults) {
  QSignalSpy created(dialog.get(), &TEditElemCreate::ElementCreated);
  Create("Quadrupole", "qf");
  ASSERT_EQ(workspace.lattice.definedElements.size(), 1u);
  const Element& qf = workspace.lattice.definedElements[0];
  EXPECT_EQ(qf.name, "QF") << "typed names are upper case";
  EXPECT_EQ(qf.kind, kQuadrupole);
  EXPECT_EQ(qf.apertureX, 30.0);
  ASSERT_EQ(created.count(), 1);
  EXPECT_EQ(created[0][0].toInt(), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

// Variables have a table and a signal of their own, so the index sent is the one in the variables,
// here 0.
TEST_F(ElementCreateTest, VariableIsAppendedAtZero) {
  QSignalSpy created(dialog.get(), &TEditElemCreate::VariableCreated);
  Create("Variable", "k1");
  ASSERT_EQ(workspace.lattice.variables.size(), 1u);
  EXPECT_EQ(workspace.lattice.variables[0].name, "K1");
  EXPECT_EQ(workspace.lattice.variables[0].value, 0.0);
  ASSERT_EQ(created.count(), 1);
  EXPECT_EQ(created[0][0].toInt(), 0);
}

TEST_F(ElementCreateTest, ADefinitionBeyondTheTableIsRefusedWithAMessage) {
  // Fills the table to its limit with unnamed elements, so the next definition is one too many.
  workspace.lattice.definedElements.resize(kMaxElements);
  QSignalSpy created(dialog.get(), &TEditElemCreate::ElementCreated);
  Create("Drift", "D1001");
  EXPECT_EQ(workspace.lattice.definedElements.size(), static_cast<size_t>(kMaxElements));
  ASSERT_EQ(boxes.Texts(FakeMessageBoxes::Kind::kError).size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.contains(QString::number(kMaxElements)));
  EXPECT_EQ(created.count(), 0);
  EXPECT_EQ(Find<QLineEdit>("EditName")->text(), "D1001") << "a valid name stays";
}

}  // namespace
}  // namespace zan
