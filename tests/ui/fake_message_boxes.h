// MessageBoxes for tests: records every box in order, answers questions from a queue (an empty
// queue answers No) and sets the printer up for PDF output into a file the test chose.
#pragma once

#include <QPrinter>
#include <QString>
#include <deque>
#include <vector>

#include "ui/common/message_boxes.h"

namespace zan::test {

class FakeMessageBoxes : public MessageBoxes {
 public:
  enum class Kind { kError, kWarning, kInformation, kQuestion };
  struct Shown {
    Kind kind;
    QString text;
  };

  void Error(QWidget*, const QString& text) override { shown.push_back({Kind::kError, text}); }
  void Warning(QWidget*, const QString& text) override { shown.push_back({Kind::kWarning, text}); }
  void Information(QWidget*, const QString& text) override { shown.push_back({Kind::kInformation, text}); }
  bool AskYesNo(QWidget*, const QString& question) override {
    shown.push_back({Kind::kQuestion, question});
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void Beep() override { ++beeps; }
  bool SetUpPrinter(QWidget*, QPrinter& printer) override {
    ++printerSetUps;
    if (pdfFile.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
    return true;
  }

  // The texts shown, of one kind or of all.
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const Shown& s : shown) texts.push_back(s.text);
    return texts;
  }
  std::vector<QString> Texts(Kind kind) const {
    std::vector<QString> texts;
    for (const Shown& s : shown) {
      if (s.kind == kind) texts.push_back(s.text);
    }
    return texts;
  }

  std::vector<Shown> shown;
  std::deque<bool> answers;  // true = Yes
  int beeps = 0;
  int printerSetUps = 0;
  QString pdfFile;  // empty: the printer set-up is cancelled
};

}  // namespace zan::test
