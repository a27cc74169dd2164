/*
 * Shows the lattice as text and reads the edited text back into the workspace's lattice.
 * OpenTextEditor saves the text and a copy of the model, and routes the lattice messages to the
 * window's own box. "Test" and "OK" both go through ReadText, which overwrites the current lattice
 * at once; "Cancel" undoes that from the saved copy. Both ways out end in Finish, which detaches
 * the message sink, drops the copy and emits Closed.
 */
#include "ui/editors/text_editor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

#include "core/expansion/expansion.h"
#include "core/text/format.h"
#include "core/files/lattice_reader.h"
#include "core/files/lattice_writer.h"
#include "ui/main/listing_printer.h"
#include "ui/common/qt_text.h"

namespace zan {
namespace {

constexpr const char* kNoTitleWarning = "warning: no comment text found. check delimiters: {com ... com}";
constexpr const char* kTestPassed = "test passed successfully!";

// The edit area returns its lines with '\n' alone, so carriage returns are removed to keep the
// opened text comparable with it in OkClick.
QString WithoutCarriageReturns(std::string_view text) {
  QString qt = ToQt(text);
  qt.remove(QLatin1Char('\r'));
  return qt;
}

}  // namespace

TFormTxtEdt::TFormTxtEdt(Workspace& workspace, MessageBoxes& boxes, const std::vector<std::string>& listing,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes), listing_(listing) {
  setObjectName(QStringLiteral("TFormTxtEdt"));
  setWindowTitle(QStringLiteral("Text Editor"));
  auto* layout = new QGridLayout(this);
  const QFont fixed(QStringLiteral("Monospace"));

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("MemoText"));
  text_->setFont(fixed);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(text_, 0, 0, 1, 4);
  messages_ = new QPlainTextEdit(this);
  messages_->setObjectName(QStringLiteral("MemoMessages"));
  messages_->setReadOnly(true);
  messages_->setFont(fixed);
  messages_->setMaximumHeight(120);
  layout->addWidget(messages_, 1, 0, 1, 4);
  layout->setRowStretch(0, 1);
  messageSink_ = std::make_unique<LogWindowSink>(messages_);

  auto button = [this, layout](const char* objectName, const char* caption, int column) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(objectName));
    layout->addWidget(b, 2, column);
    return b;
  };
  QPushButton* test = button("ButTest", "Test", 0);
  ok_ = button("ButOK", "OK", 1);
  QPushButton* cancel = button("ButCancel", "Cancel", 2);
  QPushButton* print = button("ButPrint", "Print", 3);
  connect(test, &QPushButton::clicked, this, &TFormTxtEdt::TestClick);
  connect(ok_, &QPushButton::clicked, this, &TFormTxtEdt::OkClick);
  connect(cancel, &QPushButton::clicked, this, &TFormTxtEdt::CancelClick);
  connect(print, &QPushButton::clicked, this, &TFormTxtEdt::PrintClick);
  connect(text_, &QPlainTextEdit::textChanged, this, &TFormTxtEdt::TextEdited);
}

// The sink dies with this window, so the log must not go on pointing to it. A sink set by someone
// else is left in place.
TFormTxtEdt::~TFormTxtEdt() {
  if (workspace_.log.LatticeSink() == messageSink_.get()) workspace_.log.SetLatticeSink(nullptr);
}

void TFormTxtEdt::OpenTextEditor() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On an available area of 1920 x 1040 the window starts at (192, 104), is at least 960 wide
    // and 832 high; a window that is already wider keeps its width.
    setGeometry(area.x() + area.width() / 10, area.y() + area.height() / 10, std::max(width(), area.width() / 2),
                area.height() * 8 / 10);
  }
  workspace_.log.SetLatticeSink(messageSink_.get());
  messages_->clear();
  restoreText_ = GenerateLatticeText(workspace_.lattice, LatticeFormat::kZan);
  restoreLattice_ = workspace_.lattice;
  latticeReplaced_ = false;
  // setPlainText emits textChanged just as typing does. The flag keeps TextEdited from taking the
  // loading for an edit and disabling "OK".
  loading_ = true;
  text_->setPlainText(WithoutCarriageReturns(restoreText_));
  loading_ = false;
  ok_->setEnabled(true);
  open_ = true;
  show();
  raise();
}

// The edit area's lines joined without anything between them, as a file's lines are joined
// for the reader (a line break is not a blank).
std::string TFormTxtEdt::EditedText() const { return ToStd(text_->toPlainText().remove(QLatin1Char('\n'))); }

// Replaces the lattice in place, expands it and then reads the title. The flag is set whatever
// messages were logged, because even a failed reading has touched the model and "Cancel" must
// restore it.
void TFormTxtEdt::ReadText(const std::string& text) {
  LatticeModel& model = workspace_.lattice;
  ReadLattice(text, model, workspace_.log);
  ExpandLattice(model, workspace_.log);
  ReadTitleComment(text, model, workspace_.log);
  latticeReplaced_ = true;
}

void TFormTxtEdt::TextEdited() {
  // Edited text has to pass "Test" before "OK" is available again.
  if (!loading_) ok_->setEnabled(false);
}

void TFormTxtEdt::TestClick() {
  messages_->clear();
  const std::string text = EditedText();
  if (TrimSpaces(text).empty()) return;  // nothing to read: the lattice stays
  // Has to be noted before ReadText, which overwrites the title.
  const bool hadTitle = !workspace_.lattice.glob.title.empty();
  ReadText(text);
  if (hadTitle && workspace_.lattice.glob.title.empty()) messageSink_->AddLine(kNoTitleWarning);
  // The test passes only if the message box, cleared above, is still empty: a mere warning fails
  // it too. The newly read lattice stays in the workspace even then, until "Cancel" or another
  // reading.
  if (!messages_->toPlainText().isEmpty()) {
    ok_->setEnabled(false);
    return;
  }
  messageSink_->AddLine(kTestPassed);
  ok_->setEnabled(true);
  emit LatticeTested();
}

void TFormTxtEdt::OkClick() {
  // An untested text as it was opened is the current lattice itself; reading it back would
  // drop what the file format does not hold (initial orbit, corrector kicks ...).
  const std::string text = EditedText();
  // EditedText holds no line breaks, so they are removed from the saved text as well. After a
  // "Test" the model already comes from the text, so equal text no longer means that the original
  // model is in place.
  const bool unchanged = !latticeReplaced_ && text == ToStd(WithoutCarriageReturns(restoreText_).remove('\n'));
  if (!unchanged) ReadText(text);
  Finish();
}

// Back to the lattice as it was when the editor opened: the model itself was kept, so nothing
// the file format cannot hold is lost.
void TFormTxtEdt::CancelClick() {
  if (latticeReplaced_ && restoreLattice_) workspace_.lattice = *restoreLattice_;
  Finish();
}

void TFormTxtEdt::PrintClick() {
  QPrinter printer;
  if (!boxes_.SetUpPrinter(this, printer)) return;
  if (!PrintListing(printer, listing_, workspace_.lattice.latticeFileName)) {
    boxes_.Error(this, QStringLiteral("Printing could not start."));
  }
}

void TFormTxtEdt::Finish() {
  // Must be cleared before close(), which runs closeEvent: with open_ still set, that would call
  // CancelClick and Finish again.
  open_ = false;
  workspace_.log.SetLatticeSink(nullptr);
  restoreLattice_.reset();
  emit Closed();
  close();
}

// Closing the window without "OK" is "Cancel".
void TFormTxtEdt::closeEvent(QCloseEvent* event) {
  if (open_) CancelClick();
  event->accept();
}

}  // namespace zan
