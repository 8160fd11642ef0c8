// Whole protocol files (".svp") from anywhere, read by the one reader of the editor, its
// open dialog and the load-from-disk manager: nothing crashes, every read ends within its
// time bound, a text handed out is never over the limit, the file is never changed by
// reading it, nothing is left beside it, and a file read after any other still reads as it
// should on the same thread's connection. Seeds are made by the build
// (make_fuzz_seeds: a plain file, a recursive view, a trigger, a huge row, wrong column
// types, a truncated file, a non-database).
#include "protocols/ProtocolFile.h"

#include "QuietPrompts.h"
#include "common/Prompts.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString &scratchFolder()
{
    static const QString folder = [] {
        char name[] = "/tmp/fuzz_protocolfile_XXXXXX";
        const char *made = mkdtemp(name);
        return made ? QString::fromLocal8Bit(made) : QString();
    }();
    return folder;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file as the program writes it, read after every input.
const QString &goodFile()
{
    static const QString path = [] {
        const QString p = scratchFolder() + QStringLiteral("/GOOD.SVP");
        duvo::WriteProtocolFile(p, "GOOD", "<Root>good</Root>", 17);
        return p;
    }();
    return path;
}

} // namespace

// A huge-row seed is larger than the length libFuzzer picks by itself (1 MiB at most): allow
// inputs of a few MiB unless the run names its own limit.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    static std::vector<char *> args;
    static char maxLen[] = "-max_len=3145728";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, maxLen);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static duvo::fuzz::QuietPrompts quiet;
    static duvo::PromptsScope scope(&quiet);
    if (scratchFolder().isEmpty())
        return 0;
    const QString &good = goodFile();
    const QString path = scratchFolder() + QStringLiteral("/INPUT.SVP");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    }
    QElapsedTimer clock;
    clock.start();
    std::string name, protocol, protocolSize;
    if (duvo::ReadProtocolFile(path, name, protocol, protocolSize)
        && (name.size() > 1024 * 1024 || protocol.size() > 1024 * 1024))
        std::abort();
    // Two statements at most, each bounded by 2 s.
    if (clock.elapsed() > 5000)
        std::abort();
    if (readAll(path) != input)
        std::abort();
    if (QDir(scratchFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System).size() != 2)
        std::abort();
    if (!duvo::ReadProtocolFile(good, name, protocol, protocolSize) || name != "GOOD"
        || protocol != "<Root>good</Root>" || protocolSize != "17")
        std::abort();
    return 0;
}
