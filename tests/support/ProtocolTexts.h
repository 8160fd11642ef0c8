#pragma once
// Protocol documents for fixtures: small protocols as the editor writes them and the
// instruments keep them, which every load takes. The variant changes the first step's
// temperature, so two documents made with different variants differ.
//
//   sim.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));

#include "protocols/CyclerStepList.h"

#include <QString>
#include <string>

namespace duvo::test {

// A step, a loop of 30 cycles over one step, and a hold step.
inline std::string CyclerDocument(const std::string &name, int variant = 0)
{
    CyclerStepList list;
    list.AddStepItem(QString::number(40 + variant % 55) + QStringLiteral(".0"), QStringLiteral("00:30"),
                     QStringLiteral("4.0"), QStringLiteral("00:00"), QStringLiteral("0.0"), false, false, true, 0);
    list.AddLoopItem(QStringLiteral("1"), QStringLiteral("30"), true, 0);
    list.AddStepItem(QStringLiteral("95.0"), QStringLiteral("00:15"), QStringLiteral("4.0"), QStringLiteral("00:00"),
                     QStringLiteral("0.0"), false, false, true, 20);
    list.AddStepItem(QStringLiteral("4.0"), QStringLiteral("00:00"), QStringLiteral("4.0"), QStringLiteral("00:00"),
                     QStringLiteral("0.0"), true, false, true, 0);
    list.RebuildStepList();
    std::string text;
    list.WriteProtocolXml(QString::fromStdString(name), text);
    return text;
}

} // namespace duvo::test
