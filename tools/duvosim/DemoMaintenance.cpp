#include "DemoMaintenance.h"

#include "SimLab.h"

#include <string>

namespace duvosim {

void setUpMaintenanceDemo(SimLab &lab, const AssayWriter &assay)
{
    if (lab.count() < 2)
        return;
    // Bench 2 (idle): the source to clone or to save into a virtual data file. ASSAYS is
    // its secure folder (password 1234, made so by the copy demo already).
    SimInstrument &in = lab.instrument(1);
    in.makeFolder("ASSAYS", "1234");
    in.putProtocol("ASSAYS", "BRCA1", assay("BRCA1", 60, 35));
    in.putProtocol("ASSAYS", "BRCA2", assay("BRCA2", 58, 35));
    in.putProtocol("ASSAYS", "KRAS", assay("KRAS", 62, 40));
    in.makeFolder("TEACH");
    in.putProtocol("TEACH", "DEMO1", assay("DEMO1", 55, 25));
    in.putProtocol("TEACH", "DEMO2", assay("DEMO2", 57, 30));
    if (lab.count() < 7)
        return;
    // Bench 7 (idle): a target for copies and clones, with a little of its own.
    SimInstrument &target = lab.instrument(6);
    target.makeFolder("PRACTICE");
    target.putProtocol("PRACTICE", "DEMO1", assay("DEMO1", 55, 25));
    target.putProtocol("PRACTICE", "GRAD55", assay("GRAD55", 55, 30));
}

} // namespace duvosim
