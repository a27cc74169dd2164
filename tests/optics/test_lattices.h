// Lattices built in code for the optics tests: elements of every kind and a builder that
// places them into the working element table and the expanded lattice directly.
#pragma once

#include <string>

#include "core/model/lattice_model.h"

namespace zan::test {

Element Drift(const std::string& name, double length);
Element Marker(const std::string& name);
Element Quadrupole(const std::string& name, double length, double k);
// Angles in rad.
Element Bend(const std::string& name, double length, double angle, double k = 0.0,
             double edge1 = 0.0, double edge2 = 0.0);
Element Sextupole(const std::string& name, double length, double m, int slices = 1);
Element Solenoid(const std::string& name, double length, double ks);
Element Multipole(const std::string& name, int order, double bnl);
Element Combined(const std::string& name, double length, double angle, double k, double m,
                 int slices);
Element Kicker(const std::string& name, double length, double kick, double x, double t, int order);
Element Undulator(const std::string& name, double length, double period, double bmax, double gap);
Element HCorrector(const std::string& name, double kick);
Element VCorrector(const std::string& name, double kick);
Element OpticsMarker(const std::string& name);
Element PhotonBeam(const std::string& name, int snap);

// Appends positions to a model's lattice; an element is added to the working table the first
// time its name is placed. s and the accumulated bending angle are set at element centres.
class LineBuilder {
 public:
  explicit LineBuilder(double energy = 3.0, int periods = 1);
  LineBuilder& Place(const Element& e, int orientation = 1);
  LatticeModel& Model() { return model_; }

 private:
  LatticeModel model_;
  double s_ = 0.0;
  double angle_ = 0.0;
};

// Sets the model's initial Twiss values.
void SetInitialTwiss(LatticeModel& model, double betax, double alphax, double betay,
                     double alphay, double etax = 0.0, double etaxp = 0.0);

}  // namespace zan::test
