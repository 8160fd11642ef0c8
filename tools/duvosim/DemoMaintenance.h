#pragma once
// What the demo lab holds to try cloning and virtual data files: an idle instrument with a
// password-protected folder and a second plain one, full of protocols, and a second idle
// instrument of the same family to clone onto.

#include <functional>
#include <string>

namespace duvosim {
class SimLab;
// Writes an assay protocol (name, annealing temperature, cycles) as the workstation's editor
// writes it.
using AssayWriter = std::function<std::string(const std::string &name, int anneal, int cycles)>;
void setUpMaintenanceDemo(SimLab &lab, const AssayWriter &assay);
} // namespace duvosim
