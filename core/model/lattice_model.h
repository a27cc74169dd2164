// The in-memory lattice: element definitions, variables, segments (beam lines), global beam
// parameters, and the expanded flat lattice with its girders.
//
// Two element tables: `definedElements` as the file (or the editors) define them, and
// `latticeElements`, working copies of the elements the expanded lattice uses, rebuilt by every
// expansion. Calculations read and change the working copies; CommitOrRevert moves changes back.
// Tables are 0-based vectors (element and segment indices count from 0); the expanded lattice
// keeps entry 0 for the lattice start, so positions count from 1 as physicists number them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/confirm.h"
#include "core/model/element_kinds.h"
#include "core/text/log.h"

namespace zan {

// The table limits guard against runaway input (a circular or absurd file), not memory: the
// tables are vectors. They hold the largest rings in use (a 90 km lepton collider has some
// 11,000 positions and 10,000 named instances).
inline constexpr int kMaxElements = 20000;       // each of the two element tables
inline constexpr int kMaxSegments = 500;
inline constexpr int kMaxLatticeEntries = 100000;  // positions of the expanded lattice
inline constexpr int kMaxItemRepeat = 255;        // repetition count of a segment item (a byte)
inline constexpr size_t kMaxNameLength = 15;      // element, segment and variable names
inline constexpr size_t kMaxKeywordLength = 12;   // global keywords; variables read from a file
inline constexpr size_t kMaxSideFileNameLength = 100;
inline constexpr double kDegree = 0.017453292519943295;  // pi/180

// An expression text that defines a parameter; null means the parameter is a plain number.
// Shared, immutable: copies of an element (working copies) refer to the same expression object,
// and ElementsEqual tells a re-typed expression from the original by identity.
using ExprRef = std::shared_ptr<const std::string>;
inline ExprRef MakeExpr(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Power-supply allocation of a magnet, from the allocation file.
struct AllocationEntry {
  std::string device;        // device name, at most 25 characters
  std::string powerSupply;   // power-supply name, at most 25 characters
  int calibration = -1;      // index into the calibration table, -1 = none
  int polarity = 0;          // +1, -1, or 0 when unknown
  int number = 0;            // the integer field of the allocation line
};

// Magnet excitation data of one calibration name, from the calibration file.
struct CalibrationEntry {
  std::string name;          // at most 12 characters
  double length = 0.0;       // LENG, magnetic length
  double imax = 1000000.0;   // IMAX, maximum current
  double bres = 0.0;         // BRES, remanent field term
  double tlin = 0.0;         // TLIN, linear transfer coefficient
  double invIsat = 0.0;      // 1/ISAT, 0 = no saturation
  double aexp = 1.0;         // AEXP, saturation exponent a
  double nexp = 1.0;         // NEXP, saturation exponent n
  int mpol = 0;              // MPOL, multipole order
  int sfac = 1;              // SFAC, weight of the saturation term
};

// Optical functions stored in an OpticsMarker (orbit in m and rad, dpp as a fraction).
struct MarkerOptics {
  double betax = 1.0, alphax = 0.0, betay = 1.0, alphay = 0.0;
  double etax = 0.0, etaxp = 0.0, etay = 0.0, etayp = 0.0;
  double orbitx = 0.0, orbitxp = 0.0, orbity = 0.0, orbityp = 0.0;
  double dpp = 0.0;
  bool operator==(const MarkerOptics&) const = default;
};

// Kind-specific parameters. Only the record of the element's own kind is meaningful.
struct QuadrupoleParams {
  double k = 0.0;  // B'/(B rho) [1/m2], k > 0 focuses horizontally
  ExprRef kExpr;
};
struct BendingParams {
  double angle = 0.0;  // bending angle [rad]
  double edge1 = 0.0;  // entrance edge angle [rad]
  double edge2 = 0.0;  // exit edge angle [rad]
  double k = 0.0;      // gradient [1/m2]
  double gap = 0.0;    // full gap height [m]
  double k1in = 0.0, k1ex = 0.0;  // first fringe-field integrals
  double k2in = 0.0, k2ex = 0.0;  // second fringe-field integrals
  ExprRef angleExpr, edge1Expr, edge2Expr, kExpr;  // angle expressions are in degrees
};
struct SextupoleParams {
  double k = 0.0;  // m = B''/(2 B rho) [1/m3]; integrated mL [1/m2] when L = 0
  int slices = 1;  // >= 1
  ExprRef kExpr;
};
struct SolenoidParams {
  double ks = 0.0;
};
struct UndulatorParams {
  double period = 0.0;  // period length [m]
  double bmax = 0.0;    // peak field [T]
  double gap = 1.0;     // full gap height [m]
  double f1 = 0.6366197723675814;  // pole integrals: 2/pi, 1/2, 4/(3 pi)
  double f2 = 0.5;
  double f3 = 0.4244131815783876;
};
struct SeptumParams {
  double angle = 0.0;  // deflection [rad]
  double dist = 0.0;   // distance to the stored beam orbit [mm]
  double thick = 0.0;  // septum thickness [mm]
};
struct KickerParams {
  double kick = 0.0;  // [rad]
  double x = 0.0;     // position [m]
  double t = 0.0;     // half-sine time [s]
  int order = 1;      // multipole order of the kick profile
};
struct CombinedParams {
  double angle = 0.0, edge1 = 0.0, edge2 = 0.0;  // [rad]
  double k1in = 0.0, k1ex = 0.0;
  double gap = 0.0;   // [m]
  double k = 0.0;     // gradient [1/m2]
  double m = 0.0;     // sextupole component [1/m3]
  int slices = 1;
  ExprRef angleExpr, edge1Expr, edge2Expr, kExpr;
};
struct PhotonBeamParams {
  double length = 20.0;  // length of the photon beam line in plots [m]
  int style = 0;         // 0 solid, 1 dotted
  int snap = 0;          // 1: saved to the snapshot file
};
struct GirderParams {
  int type = 0;  // 0, 1 or 2
  double shift = 0.0;  // longitudinal shift [m]
};
struct MultipoleParams {
  double bnl = 0.0;  // B^(n-1)/(n-1)!/(B rho) integrated [m^(1-n)]
  int order = 1;     // 2 quadrupole, 3 sextupole, 4 octupole, ...
};
struct CorrectorParams {
  double kick = 0.0;  // [rad] (H- and V-Corrector)
};

struct Element {
  std::string name;
  double length = 0.0;     // [m], 0 for kinds without length
  double apertureX = 50.0; // half aperture [mm]
  double apertureY = 50.0;
  ExprRef lengthExpr;
  std::vector<AllocationEntry> allocation;
  int knob = -1;           // knob that controls this element, -1 = none
  int kind = kDrift;
  // Per-occurrence copy made by the expansion from "MON", "CH" or "CV".
  bool instance = false;

  QuadrupoleParams quad;
  BendingParams bend;
  SextupoleParams sext;
  SolenoidParams solenoid;
  UndulatorParams undulator;
  SeptumParams septum;
  KickerParams kicker;
  MarkerOptics markerOptics;
  CombinedParams combined;
  PhotonBeamParams photon;
  GirderParams girder;
  MultipoleParams multipole;
  CorrectorParams corrector;
};

struct Variable {
  std::string name;
  double value = 0.0;
  std::string expression;  // empty: defined by a plain number
  bool used = false;       // set whenever an evaluation reads the variable
  int knob = -1;
};

struct SegmentItem {
  std::string name;
  bool isElement = false;  // the name was an element name when the segment was read
  bool inverted = false;   // written with a leading "-"
  int repeat = 1;          // repetition count, 1..255
};

struct Segment {
  std::string name;
  std::vector<SegmentItem> items;
  int periods = 1;  // NPER
};

struct TwissValues {
  double betax = 1.0, alphax = 0.0, betay = 1.0, alphay = 0.0;
  double etax = 0.0, etaxp = 0.0, etay = 0.0, etayp = 0.0;
};
struct OrbitValues {
  double x = 0.0, xp = 0.0, y = 0.0, yp = 0.0;
};

// Optical functions at the lattice start (from the file) and end (written by the optics).
struct OpticalFunctions {
  TwissValues initial;
  TwissValues final;
  OrbitValues orbitInitial;
  OrbitValues orbitFinal;
  double dpp = 0.0;  // momentum deviation of the current run, a fraction
};

struct GlobType {
  double energy = 1.0;             // [GeV]
  double defaultApertureX = 50.0;  // [mm]
  double defaultApertureY = 50.0;
  int periods = 1;                 // NPER of the active segment
  std::string title;
  OpticalFunctions initialOptics;
  // Integration settings written into Tracy-2 exports: method, bend and quadrupole slices.
  int tracyMethod = 0;
  int tracyBendSlices = 1;
  int tracyQuadSlices = 1;
};

struct LatticeEntry {
  std::string name;
  int element = -1;      // index into latticeElements
  int orientation = 1;   // +1 normal, -1 traversed backwards
  int girder = -1;       // index into girders, -1 = none
  double dx = 0.0, dy = 0.0, roll = 0.0;  // misalignment [m, m, rad]
  double s = 0.0;        // path length at the element centre [m]
  double bendAngle = 0.0;  // accumulated bending angle at the element centre [rad]
  bool mountable = false;  // the element's kind is girder-mountable
};

struct Girder {
  double sStart = 0.0, sEnd = 0.0;
  double angleStart = 0.0, angleEnd = 0.0;
  double misalignment[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  int typeStart = 0, typeEnd = 0;
};

struct LatticeFlags {
  bool hasElements = false;
  bool hasSegments = false;
  bool hasUndulator = false;
  bool latticeValid = false;
  bool hasMonitors = false;
  bool hasKickers = false;
  bool periodicFound = false;
  bool currentsAvailable = false;
};

class LatticeModel {
 public:
  std::vector<Element> definedElements;  // at most kMaxElements
  std::vector<Element> latticeElements;  // at most kMaxElements
  std::vector<Segment> segments;         // at most kMaxSegments, file order
  std::vector<Variable> variables;       // file order, no bound
  GlobType glob;
  // Expanded lattice: entry 0 stands for the start, entries 1..LatticeCount() are positions.
  std::vector<LatticeEntry> lattice = std::vector<LatticeEntry>(1);
  std::vector<Girder> girders;
  std::vector<CalibrationEntry> calibration;
  std::string allocationFile;   // full path, empty = none
  std::string calibrationFile;
  LatticeFlags flags;
  std::string latticeFileName;
  std::string workingDirectory;  // ends with a path separator
  std::string activeSegment = " ";

  int LatticeCount() const { return static_cast<int>(lattice.size()) - 1; }
};

// Clears the model to its defaults: no elements, segments or variables, energy 1 GeV,
// apertures 50 mm, initial optics beta = 1, everything else 0, flags false.
// The lattice file name and working directory are kept: they belong to the document.
void ResetLattice(LatticeModel& model);

// Sets the common and kind-specific defaults of an element of the given kind; the name is kept.
void InitElement(Element& element, int kind, const GlobType& glob);

// Index of the first element/segment/variable with exactly this name, or -1.
int ElementIndex(const std::vector<Element>& elements, std::string_view name);
int SegmentIndex(const LatticeModel& model, std::string_view name);
int VariableIndex(const LatticeModel& model, std::string_view name);

// Primary strength of a working-copy element as a knob shows it. Logs the index and selector
// first (a plain log line "index  selector").
double GetKnobValue(LatticeModel& model, int element, int selector, MessageLog& log);
// Sets the primary strength from a knob value (the inverse of GetKnobValue).
void SetKnobValue(LatticeModel& model, int element, int selector, double value, MessageLog& log);

// Sextupole strength per slice: Sextupole k L / N (k when L = 0), Combined m L / N, else 0.
double SliceStrength(const Element& element);
// The inverse; a Combined element of zero length is left unchanged (its slices carry no m L).
void SetSliceStrength(Element& element, double value);

// Same kind and the parameters that matter for it agree within 1e-10.
bool ElementsEqual(const Element& a, const Element& b);

// Compares every working copy with its definition; when any differ, asks "Save changes ?":
// Yes copies the working copies over the definitions (a strength a calculation changed keeps
// its variable where it can, KeepStrengthVariables; its notes go to `notes` when given), No the
// definitions back, Cancel nothing. Returns Yes without asking when nothing differs.
Answer CommitOrRevert(LatticeModel& model, Confirm& confirm, std::vector<std::string>* notes = nullptr);

// Cuts a name to the 15 characters names may have.
std::string CutName(std::string_view name);

}  // namespace zan
