// Writes the seeds of the protocol-file fuzz target into the folder given: a protocol file as
// the program writes it and one of each hostile kind, made by the fixtures the tests use.
#include "HostileFiles.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    bool ok = duvo::test::MakePlainProtocolFile(folder + QStringLiteral("/plain.svp"));
    using duvo::test::HostileProtocolFile;
    for (HostileProtocolFile kind : {HostileProtocolFile::RecursiveView, HostileProtocolFile::Trigger,
                                     HostileProtocolFile::HugeRow, HostileProtocolFile::WrongTypes,
                                     HostileProtocolFile::Truncated, HostileProtocolFile::NotADatabase}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(duvo::test::HostileProtocolFileName(kind))
                             + QStringLiteral(".svp");
        ok = duvo::test::MakeHostileProtocolFile(path, kind) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "make_fuzz_seeds: a seed could not be made\n");
    return ok ? 0 : 1;
}
