// Knobs: the logic behind the knob frames of the optics and orbit windows. A knob controls
// the primary strength of one working element (through GetKnobValue/SetKnobValue) or the value
// of one variable; every change writes the value into the lattice, re-evaluates what depends on
// it and asks the owner to run the optics (or the orbit) again and redraw. The frames on the
// screen only show a KnobBank and hand the user's actions to it, so the windows, the command
// line and the tests move strengths with the same code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/settings/diag_file.h"
#include "core/text/log.h"

namespace zan {

inline constexpr int kMaxKnobs = 10;
// Slider positions across the larger of |min| and |max|.
inline constexpr double kKnobSliderSpan = 1e4;
inline constexpr int kKnobSmallStep = 10;
inline constexpr int kKnobLargeStep = 100;
// Knob values and range ends beyond this are refused: no strength, length or kick of a real
// magnet comes near, and the range arithmetic stays well inside the slider's integers.
inline constexpr double kMaxKnobMagnitude = 1e6;

// What the owner is asked to do after a knob changed the lattice.
enum class KnobRerun {
  kOptics,       // run the optics from the last start and redraw the plot
  kOpticsWhole,  // the same, and redraw the whole window: a drift changed the lattice strip
  kOrbit,        // the orbit window drives the knobs: run the orbit and refresh that window
};

// The window (or test, or command) that owns the knobs.
class KnobOwner {
 public:
  virtual ~KnobOwner() = default;
  virtual void KnobApplied(int number, KnobRerun rerun) = 0;
};

struct KnobState {
  int number = 0;     // n, 1 … kMaxKnobs
  int element = -1;   // index into latticeElements, -1 none
  int variable = -1;  // index into variables, -1 none
  bool active = false;  // false: the parameter is defined by an expression, the knob only shows it
  double value = 0.0;
  double startValue = 0.0;  // when connected, for Reset
  std::optional<Element> savedElement;    // the record when connected
  std::optional<Variable> savedVariable;
  double min = -5.0;
  double max = 5.0;

  bool Connected() const { return element >= 0 || variable >= 0; }
  // Slider positions per unit.
  double Scale() const;
  // The slider: scale × value, scale × min and scale × max, rounded.
  int SliderPosition() const;
  int SliderMin() const;
  int SliderMax() const;
};

// The outcome of a connection: connected, or not, with the warning to show (empty: nothing
// to say, e.g. a kind without a knob).
struct KnobConnect {
  bool connected = false;
  std::string warning;
};

class KnobBank {
 public:
  // Expression errors of the re-evaluation go to `diagnostics` when given.
  KnobBank(LatticeModel& model, MessageLog& log, KnobOwner& owner, TraceSink* diagnostics = nullptr);

  // The number of knobs the window's layout holds (0 … 10); surplus knobs are released.
  void SetCount(int count);
  int Count() const { return static_cast<int>(knobs_.size()); }
  // Knob n, 1 … Count().
  const KnobState& Knob(int n) const { return knobs_[static_cast<size_t>(n - 1)]; }
  // Knob n exists and controls an element or variable that is still in the lattice's tables
  // (an expansion may have rebuilt them); only such knobs act.
  bool Live(int n) const;

  // When the orbit window drives the knobs, element changes re-run the orbit, and variable
  // changes only set the variable.
  void SetOrbitDrives(bool on) { orbitDrives_ = on; }
  bool OrbitDrives() const { return orbitDrives_; }

  // Called with a knob's number whenever what it shows changed.
  void SetDisplayObserver(std::function<void(int)> observer) { observer_ = std::move(observer); }

  // Connects a working element or a variable to knob n, releasing what it controlled before.
  // An element or variable that another knob controls is refused with "Element NAME is already
  // connected." or "Variable NAME is already connected."; a kind without a knob label quietly.
  KnobConnect ConnectElement(int n, int element);
  KnobConnect ConnectVariable(int n, int variable);
  // Releases the element or variable of knob n (button "X").
  void Free(int n);
  // Releases every knob that controls this variable (before the variable editor opens on it).
  void FreeVariable(int variable);
  void FreeElement(int element);

  // Shows x on knob n, widening its range in steps of half its width until x fits; with
  // `apply` and a changed value the knob is applied. Refused, with the message and nothing
  // changed: a value that is not finite or beyond ±kMaxKnobMagnitude, a negative drift length,
  // and with `apply` a knob that only shows (its parameter is an expression).
  std::optional<std::string> SetValue(int n, double x, bool apply);
  // The slider moved to `position` (clamped to the slider's range): value = position / scale,
  // applied when it changed.
  void MoveSlider(int n, int position);
  // The range edits. Refused with a message: min not below max, a negative minimum of a drift,
  // values not finite or beyond ±kMaxKnobMagnitude.
  std::optional<std::string> SetMin(int n, double min);
  std::optional<std::string> SetMax(int n, double max);
  // "<>" doubles min and max (unless that passes ±kMaxKnobMagnitude), "><" halves them.
  void Widen(int n);
  void Narrow(int n);
  // Restores the start value and the record saved when the knob was connected, then applies.
  void Reset(int n);
  // Writes the value into the lattice, re-evaluates and asks the owner to re-run.
  void Apply(int n);
  // Matching, the tune matrix or an import changed strengths: every knob shows the lattice's
  // current value (without applying).
  void Refresh();

 private:
  KnobState& At(int n) { return knobs_[static_cast<size_t>(n - 1)]; }
  bool ValidKnob(int n) const { return n >= 1 && n <= Count(); }
  void Release(KnobState& knob);
  void SetRange(KnobState& knob);
  double CurrentValue(const KnobState& knob);
  void Show(int n);
  void ReevaluateExpressions();

  LatticeModel& model_;
  MessageLog& log_;
  KnobOwner& owner_;
  std::vector<KnobState> knobs_;
  bool orbitDrives_ = false;
  TraceSink* diagnostics_;
  std::function<void(int)> observer_;
};

// The variables the working elements' expressions use, directly or through other variables,
// in table order: those that get a variable button. Clears every used flag and sets it anew.
std::vector<int> VariablesUsedByElements(LatticeModel& model);

// Whether the primary strength of the element is defined by an expression (then a knob only
// shows it): drift length, quadrupole k, bend or combined-magnet gradient.
bool KnobParameterIsExpression(const Element& element);

}  // namespace zan
