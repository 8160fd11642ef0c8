// Writes the seeds of the protocol-file fuzz target into the folder given: a protocol file as
// the program writes it and one of each hostile kind, made by the fixtures the tests use, each
// also as a small file (512-byte pages) so that a short run explores. The huge row (a value
// over the 1 MiB limit, a 2 MB file) is no seed: every run of it costs as much as a hundred
// small ones, and the protocol-file tests hold that case.
//   make_fuzz_seeds <folder>
// With a target's name first, writes the seeds of that target instead (fuzz_terminal,
// fuzz_runplot, fuzz_webindex, fuzz_settingsrow):
//   make_fuzz_seeds <target> <folder>
#include "HostileFiles.h"
#include "runs/RunPlotFile.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

bool writeSeed(const QString &folder, const char *name, const QByteArray &bytes)
{
    return duvo::test::WriteBytes(folder + QLatin1Char('/') + QLatin1String(name), bytes);
}

// The protocol files of the other seeds at their smallest: the same content in 512-byte pages.
bool makeSmallProtocolSeeds(const QString &folder)
{
    using duvo::test::HostileProtocolFile;
    bool ok = true;
    for (HostileProtocolFile kind : {HostileProtocolFile::RecursiveView, HostileProtocolFile::Trigger,
                                     HostileProtocolFile::WrongTypes}) {
        const QString path = folder + QStringLiteral("/small-") + QLatin1String(duvo::test::HostileProtocolFileName(kind))
                             + QStringLiteral(".svp");
        ok = duvo::test::MakeHostileProtocolFile(path, kind) && duvo::test::RunSqlOn(path, "pragma page_size=512; vacuum;")
             && ok;
    }
    const QString plain = folder + QStringLiteral("/small-plain.svp");
    ok = duvo::test::MakePlainProtocolFile(plain) && duvo::test::RunSqlOn(plain, "pragma page_size=512; vacuum;") && ok;
    // Cut off after its second page, as the truncated seed is.
    const QString cut = folder + QStringLiteral("/small-truncated.svp");
    ok = duvo::test::MakePlainProtocolFile(cut, "PCR1", std::string(3000, 'T'))
         && duvo::test::RunSqlOn(cut, "pragma page_size=512; vacuum;") && duvo::test::WriteBytes(cut, duvo::test::BytesOf(cut).left(1024))
         && ok;
    ok = writeSeed(folder, "small-not-a-database.svp", "This is no protocol.\n") && ok;
    return ok;
}

// The serial console's screen: the first byte is the size of the pieces less one.
bool makeTerminalSeeds(const QString &folder)
{
    // More lines than the scroll-back keeps, in as few bytes as it takes.
    const QByteArray scrollBack = QByteArray(1, char(0x80)) + QByteArray("n\n").repeated(5100);
    return writeSeed(folder, "tab-flood", QByteArray(1, char(0x3f)) + QByteArray(300, '\t') + "x\r\n" + QByteArray(200, '\t'))
           && writeSeed(folder, "long-line", QByteArray(1, char(0xff)) + QByteArray(3000, 'L') + "\r\nEND")
           && writeSeed(folder, "full-width", QByteArray(1, char(0x07)) + QByteArray(1024, 'a') + "\r\n" + QByteArray(1024, 'b')
                                                   + "c\b \b" + QByteArray(1021, 'd') + "\t\tz\r\n")
           && writeSeed(folder, "scroll-back", scrollBack)
           && writeSeed(folder, "console",
                        QByteArray(1, char(0x02)) + "\x1b[2J\x1b[H\x1b[1;31mDuvo 96 console\x1b[0m\r\n\x07DUVO> help\r\n"
                                                   "\tcmd\targ\r\n\x1b[K\xb0" "C 95.0\x7f\b\b\r\n\x1b]0;title\x07"
                                                   + QByteArray(1, '\0') + "\x1b[?25l> ");
}

// Run plot files: as the plot writer writes them, and bent every way a reader meets.
bool makeRunPlotSeeds(const QString &folder)
{
    std::string written;
    for (int i = 0; i < 40; ++i)
        written += duvo::RunPlotLine(46000.5 + i / 17280.0, 20.0 + i * 1.9);
    return writeSeed(folder, "written.DAT", QByteArray::fromStdString(written))
           && writeSeed(folder, "bent.DAT",
                        "46000.600000 95.0\r\n46000.500000 60.0\n\n  46000.550000\t72.5  \r\n46000.5 1e3\r\n"
                        "nan 20.0\r\n46000.7 inf\r\n+46000.8 20.0\r\n46000.8,20.0\r\n0x10 20.0\r\n-657434 -100\r\n"
                        "2958466 400\r\n2958466.000001 20\r\n4.6e4 2.5e1\r\n46000.9 30.0 7\r\n\r46000.9 31.0\r\n"
                        "46000.500000 61.0")
           && writeSeed(folder, "cut.DAT", QByteArray::fromStdString(written.substr(0, written.size() - 7)));
}

// The download index and the update information, as the server sends them and bent.
bool makeWebIndexSeeds(const QString &folder)
{
    QByteArray index = "TotalFiles=3\r\n";
    for (int n = 1; n <= 3; ++n) {
        const QByteArray k = QByteArray::number(n);
        index += k + "=protocol" + k + ".svp\r\nName" + k + "=Protocol " + k + "\r\nDescription" + k
                 + "=Two-step cycling\r\nAuthor" + k + "=Velmor Lab\r\nVersion" + k + "=1.0\r\nDate" + k + "=2026-11-30\r\n";
    }
    return writeSeed(folder, "svfilelist.ini", index)
           && writeSeed(folder, "info.ini", "[Update]\r\ncurrent_version=1.0.0.11\r\n")
           && writeSeed(folder, "bent.ini",
                        "totalfiles= 4 \nTOTALFILES=9\n1=../../etc/passwd\n2=a/b.svp\n3=..\n4=na\xc3\xafve %2F#?.svp\r\r\n"
                        "=no name\nno equals sign\nname1==two=signs\nNAME1=second\n\xff\xfe=bad utf-8\r\n"
                        "current_version=\n")
           && writeSeed(folder, "many-rows.ini", "TotalFiles=99999999999\n" + QByteArray(200, '\n'));
}

// The settings row: preferencedata, a 0xFF byte, maildata.
bool makeSettingsRowSeeds(const QString &folder)
{
    return writeSeed(folder, "defaults", "1:1:62751:5:10:0::::\"/home/duvo/\":0\xff" "25:\"\":\"\":\"\":1:\"\":\"\":0")
           && writeSeed(folder, "filled",
                        "0:0:62751:30:20:1:proxyhost:user:pw:\"C:\\Duvo\\\":1\xff"
                        "587:\"smtp.example.com\":\"user\":\"p\"\"w\":1:\"Lab\":\"lab@example.com\":1")
           && writeSeed(folder, "quoted", "1:1:$F51F:0x3c:-2:1:\"proxy:8080\":\"us er\":\"p\"\"w\":\"/f/\":1\xff"
                                          "\"25\":host:\"\":\" \":+1:\"n\":\"a\"")
           && writeSeed(folder, "ten-fields", "1:1:62751:5:10:0:::\"/home/duvo/\":0\xff" "25:\"h\":\"u\":\"p\":x:\"n\":\"a\":1");
}

const std::map<std::string, std::function<bool(const QString &)>> &targetSeeds()
{
    static const std::map<std::string, std::function<bool(const QString &)>> makers = {
        {"fuzz_terminal", makeTerminalSeeds},
        {"fuzz_runplot", makeRunPlotSeeds},
        {"fuzz_webindex", makeWebIndexSeeds},
        {"fuzz_settingsrow", makeSettingsRowSeeds},
    };
    return makers;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3) {
        const auto maker = targetSeeds().find(argv[1]);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (maker == targetSeeds().end() || !QDir().mkpath(folder)) {
            std::fprintf(stderr, "make_fuzz_seeds: no seeds for %s\n", argv[1]);
            return 2;
        }
        if (maker->second(folder))
            return 0;
        std::fprintf(stderr, "make_fuzz_seeds: a seed of %s could not be made\n", argv[1]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds [<target>] <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    bool ok = duvo::test::MakePlainProtocolFile(folder + QStringLiteral("/plain.svp"));
    using duvo::test::HostileProtocolFile;
    for (HostileProtocolFile kind : {HostileProtocolFile::RecursiveView, HostileProtocolFile::Trigger,
                                     HostileProtocolFile::WrongTypes,
                                     HostileProtocolFile::Truncated, HostileProtocolFile::NotADatabase}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(duvo::test::HostileProtocolFileName(kind))
                             + QStringLiteral(".svp");
        ok = duvo::test::MakeHostileProtocolFile(path, kind) && ok;
    }
    ok = makeSmallProtocolSeeds(folder) && ok;
    if (!ok)
        std::fprintf(stderr, "make_fuzz_seeds: a seed could not be made\n");
    return ok ? 0 : 1;
}
