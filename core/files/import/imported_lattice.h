// What a foreign lattice file says, before it becomes ZAN's model: variables, element
// definitions in the source code's own classes and attributes, and beam lines. The MAD-X and
// elegant readers fill it (translating elegant's classes to the MAD-X names); the builder
// (import_builder.h) turns it into a LatticeModel.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files/import/import_expression.h"

namespace zan::import {

// Where a statement stands: file name as given, 1-based line.
struct SourcePlace {
  std::string file;
  int line = 0;
};

struct ImportMessage {
  SourcePlace place;  // line 0: about the file as a whole
  std::string text;
  bool error = false;  // an error makes the import fail
};

// An attribute's value and, when it is defined by an expression that holds whatever the
// variables become, that expression (ZAN keeps it, so that knobs and matching act on it).
struct ImportValue {
  double value = 0.0;
  ExprPtr expr;
  std::vector<ImportValue> list;  // list attributes: KNL={...}, APERTURE={...}
};

struct ImportedElement {
  std::string name;  // upper case, as in the source
  std::string cls;   // MAD-X class name: DRIFT, SBEND, RBEND, QUADRUPOLE, ...
  std::map<std::string, ImportValue> attributes;
  SourcePlace place;
  bool rbendArcLength = false;  // RBEND's L is its arc length (MAD-X "option, -rbarc"; elegant)
};

struct ImportedItem {
  std::string name;                // an element or line; empty for a sub-line
  std::vector<ImportedItem> items;  // the sub-line (name empty)
  int repeat = 1;
  bool reflected = false;
};

struct ImportedLine {
  std::string name;
  std::vector<ImportedItem> items;
  SourcePlace place;
};

struct ImportedVariable {
  std::string name;
  double value = 0.0;
  ExprPtr expr;  // kept when the variable is defined by an expression ZAN should keep
};

struct ImportedLattice {
  std::vector<ImportedVariable> variables;
  std::vector<ImportedElement> elements;
  std::vector<ImportedLine> lines;
  std::string use;                // the line USE selects, empty: none
  std::optional<double> energy;   // total energy [GeV] from BEAM
  std::vector<ImportMessage> messages;
  // Instances identical to their class, left out of `elements`: the lines name the class instead.
  int sharedInstances = 0;

  void Error(const SourcePlace& place, std::string text) { messages.push_back({place, std::move(text), true}); }
  void Note(const SourcePlace& place, std::string text) { messages.push_back({place, std::move(text), false}); }
  bool Failed() const {
    for (const ImportMessage& m : messages) {
      if (m.error) return true;
    }
    return false;
  }
};

// A message as one line: "FILE:LINE: error: TEXT" ("note" for a note).
std::string FormatMessage(const ImportMessage& message);

}  // namespace zan::import
