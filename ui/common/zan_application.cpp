/*
 * Overrides notify because the application's events pass through it before their receivers handle
 * them.
 */
#include "ui/common/zan_application.h"

#include "plot/qt/vector_registers.h"

namespace zan {

ZanApplication::ZanApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZanApplication::notify(QObject* receiver, QEvent* event) {
  ClearUpperVectorRegisters();
  return QApplication::notify(receiver, event);
}

}  // namespace zan
