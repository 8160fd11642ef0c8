#include "DemoMaintenance.h"

#include "SimLab.h"

#include <string>

namespace duvosim {

namespace {

// An assay as the workstation's editor writes it (CR LF line ends): an initial
// denaturation, `cycles` cycles of denaturation, annealing and extension, and a final
// extension.
std::string assay(const std::string &name, int anneal, int cycles)
{
    const std::string nl = "\r\n";
    auto step = [&](int index, const std::string &temp, int seconds, const char *ramp) {
        return "<CyclerStep Index=\"" + std::to_string(index) + "\">" + nl
               + "<StepType>CyclerTemperatureStep</StepType>" + nl + "<PlateRead>false</PlateRead>" + nl
               + "<Temperature>" + temp + "</Temperature>" + nl
               + "<TemperatureIncrementPerCycle>0.000000</TemperatureIncrementPerCycle>" + nl
               + "<IncubationTime>" + std::to_string(seconds) + "</IncubationTime>" + nl
               + "<InfiniteHoldOn>false</InfiniteHoldOn>" + nl
               + "<IncubationTimeIncrementPerCycle>0</IncubationTimeIncrementPerCycle>" + nl + "<RampRate>" + ramp
               + "</RampRate>" + nl + "</CyclerStep>" + nl;
    };
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + nl
                      + "<Root xmlns=\"http://www.velmor.com/rt-pcr\">" + nl + "<CyclerProtocol>" + nl
                      + "<DefParameterVersion>1.0.0.0</DefParameterVersion>" + nl + "<Name>" + name + "</Name>" + nl
                      + "<Description>" + name + " protocol</Description>" + nl
                      + "<ReactionVolume>0.000000</ReactionVolume>" + nl + "<RampRate>0.000000</RampRate>" + nl
                      + "<HeatedLidActive>true</HeatedLidActive>" + nl
                      + "<HeatedLidTemperature>90.000000</HeatedLidTemperature>" + nl
                      + "<NumberOfSteps>6</NumberOfSteps>" + nl + "<CyclerSteps>" + nl;
    doc += step(0, "95.000000", 120, "4.000000");
    doc += "<CyclerStep Index=\"1\">" + nl + "<StepType>CyclerLoopStep</StepType>" + nl + "<NumberOfCyclesToLoop>"
           + std::to_string(cycles) + "</NumberOfCyclesToLoop>" + nl
           + "<NumberOfStepsInsideLoop>3</NumberOfStepsInsideLoop>" + nl + "</CyclerStep>" + nl;
    doc += step(2, "95.000000", 15, "4.000000");
    doc += step(3, std::to_string(anneal) + ".000000", 30, "3.000000");
    doc += step(4, "72.000000", 45, "3.000000");
    doc += step(5, "72.000000", 300, "3.000000");
    return doc + nl + "</CyclerSteps>" + nl + "</CyclerProtocol>" + nl + "</Root>" + nl;
}

} // namespace

void setUpMaintenanceDemo(SimLab &lab)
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
