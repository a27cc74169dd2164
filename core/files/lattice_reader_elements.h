// Pieces of the lattice reader shared by its statement reader and its element reader:
// kind words, the values of "KEY = value" items, and the element keys with their units.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/expressions/expression.h"
#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

// Adds "LATTICE ERROR > " + text to the lattice messages.
void LatticeError(MessageLog& log, std::string_view text);

// The kind word that begins the first item of a definition body: one of the 17 kind names in
// upper case, or OCTUPOLE / DECAPOLE (Multipoles of order 4 / 5). When several words are
// prefixes of the item the later one in this order wins. Nothing for a segment definition.
struct KindWord {
  int kind = kDrift;
  int multipoleOrder = 0;  // order a Multipole gets from its kind word
};
std::optional<KindWord> FindKindWord(std::string_view item);

// The value of a "KEY = value" item: a plain number as it is, anything else evaluated as an
// expression and kept as text (`expr`, also when it failed: it then reads as 0). A failure is
// logged as "LATTICE ERROR > expression "KEY = text" : reason".
struct ItemValue {
  double number = 0.0;
  ExprRef expr;         // null for a plain number
  bool failed = false;  // the expression did not evaluate
};
ItemValue ReadItemValue(std::string_view key, std::string_view text, ExpressionEvaluator& evaluator,
                        MessageLog& log);

// Builds an element named `name` of the kind word from the items after the kind word, each
// "KEY=value" without blanks. Items without "=" and keys that do not apply to the kind are
// ignored. An integer value out of range is logged and ends the reading of the items.
Element ReadElementItems(const std::string& name, KindWord word, std::span<const std::string> items,
                         const GlobType& glob, ExpressionEvaluator& evaluator, MessageLog& log);

}  // namespace zan
