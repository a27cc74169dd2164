// The program's QApplication. Before it hands an event on, it clears the vector registers that
// Qt's painting may have left in use (see plot/qt/vector_registers.h): a knob step, a button's
// calculation or a redraw then starts at full speed whatever was painted before it.
#pragma once

#include <QApplication>

namespace zan {

class ZanApplication : public QApplication {
 public:
  ZanApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zan
