// A started workspace in a scratch home directory with its main window, driven as a user does:
// menu entries are triggered, file dialogs answered by FakeFileDialogs, widgets found by their
// objectName.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/files/document.h"
#include "core/settings/paths.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/fake_file_dialogs.h"
#include "ui/main/zanmenu.h"

// Failure messages show texts, not the bytes of QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zan::test {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = DirectoryText(tmp.path());
    StartWorkspace(workspace, tmp.path());
    window = std::make_unique<TMenu>(workspace, dialogs);
  }

  template <typename T>
  T* Find(const char* objectName) {
    T* found = window->findChild<T*>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << objectName;
    return found;
  }
  QStringList LogLines() { return Find<QPlainTextEdit>("errlog")->toPlainText().split('\n'); }
  QString FileLabel() { return Find<QLabel>("LabFileName")->text(); }
  QComboBox* Segments() { return Find<QComboBox>("comboSeg"); }
  QStringList SegmentItems() {
    QStringList items;
    for (int i = 0; i < Segments()->count(); ++i) items << Segments()->itemText(i);
    return items;
  }

  // Enabled state of a button or menu entry.
  bool Enabled(const char* objectName) {
    if (auto* action = window->findChild<QAction*>(QString::fromLatin1(objectName))) return action->isEnabled();
    return Find<QWidget>(objectName)->isEnabled();
  }
  // Every tool window available, so that only the lattice decides what is enabled.
  void RegisterEveryToolWindow() {
    for (const MainControl& control : MainControls()) {
      if (control.window != ToolWindow::kNone) window->SetToolWindowOpener(control.window, [] {});
    }
  }

  // File > Open as a user does it: the dialog answers `name`.
  void OpenThroughDialog(const std::string& name) {
    dialogs.answers.push_back(QString::fromStdString(name));
    Find<QAction>("Open1")->trigger();
  }
  // Triggers a menu entry that asks for a file name and answers with `name` (nothing: cancel).
  void TriggerWithAnswer(const char* entry, const std::optional<std::string>& name) {
    dialogs.answers.push_back(name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt);
    Find<QAction>(entry)->trigger();
  }
  QStringList LastUsedCaptions() {
    QStringList captions;
    for (QAction* entry : Find<QMenu>("L1")->actions()) captions << entry->text();
    return captions;
  }

  testing::TempDir tmp;
  std::string home;
  Workspace workspace;
  FakeFileDialogs dialogs;
  std::unique_ptr<TMenu> window;
};

}  // namespace zan::test
