/*
 * Builds a message's display text, leaving out a zero line number and, without a file name too,
 * the place prefix.
 */
#include "core/files/import/imported_lattice.h"

namespace zan::import {

std::string FormatMessage(const ImportMessage& message) {
  std::string text = message.place.file;
  if (message.place.line > 0) text += ":" + std::to_string(message.place.line);
  if (!text.empty()) text += ": ";
  text += message.error ? "error: " : "note: ";
  return text + message.text;
}

}  // namespace zan::import
