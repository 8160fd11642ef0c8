// The host firewall probe: fake firewall-cmd and nft first on the search path (they log their
// arguments), a temporary ufw folder, and one real nftables ruleset in a namespace of the
// test's own. Nothing here reads or changes this machine's firewall.

#include "link/Firewall.h"
#include "mainwindow/StartUp.h"
#include "ScriptedPrompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// Writes bytes to a path, truncating any earlier file. A failed open records a test failure and
// returns from this helper only, so the caller keeps running. With executable set, owner gets
// read/write/execute and group read/execute, so the file can run as a script from the search path.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
}

// nftables JSON of one inet table with an input chain.
QByteArray nftRuleset(const char *policy, const QByteArray &rules, const QByteArray &sets = {})
{
    // The optional sets text goes between the table and the chain, so it must end with ", ". Each
    // rule from nftRule starts with ", " so rules can follow the chain object. The policy decides
    // what happens to packets that no rule accepts.
    return "{\"nftables\": [{\"metainfo\": {\"json_schema_version\": 1}}, "
           "{\"table\": {\"family\": \"inet\", \"name\": \"filter\", \"handle\": 1}}, " + sets +
           "{\"chain\": {\"family\": \"inet\", \"table\": \"filter\", \"name\": \"input\", \"handle\": 1, "
           "\"type\": \"filter\", \"hook\": \"input\", \"prio\": 0, \"policy\": \"" + policy + "\"}}" + rules + "]}";
}

QByteArray nftRule(const QByteArray &expr)
{
    // The leading comma lets several rules be concatenated straight after the chain object built
    // by nftRule's caller.
    return ", {\"rule\": {\"family\": \"inet\", \"table\": \"filter\", \"chain\": \"input\", \"expr\": [" + expr + "]}}";
}

QByteArray dport(const char *proto, const QByteArray &right)
{
    // Matches the protocol's destination port against right, then accepts. right may be a bare
    // number, an anonymous set object such as one with a range, or a quoted "@name" reference to a
    // named set.
    return "{\"match\": {\"op\": \"==\", \"left\": {\"payload\": {\"protocol\": \"" + QByteArray(proto)
           + "\", \"field\": \"dport\"}}, \"right\": " + right + "}}, {\"accept\": null}";
}

// Accepts only packets of already tracked connections. The "only established accepted" row shows
// that such a rule does not make 20034 count as open.
const QByteArray kEstablished =
    "{\"match\": {\"op\": \"in\", \"left\": {\"ct\": {\"key\": \"state\"}}, \"right\": [\"established\", \"related\"]}}, {\"accept\": null}";

} // namespace

// Probes the host firewall through HostFirewall and SetupFirewall, pointed at fake tools in a
// temporary folder. It checks the reported lines, the returned code, whether an admin prompt
// appears, and that every tool call was read-only.
class TestHostFirewall : public QObject {
    Q_OBJECT

    QStringList FLines;

    // A folder with the fake tools and a ufw folder.
    struct Host {
        // Each Host gets its own temporary folder, which is removed together with the Host at the
        // end of a row.
        QTemporaryDir dir;
        QString bin() const { return dir.filePath(QStringLiteral("bin")); }
        QString ufw() const { return dir.filePath(QStringLiteral("ufw")); }
        // Every fake tool appends its name and arguments here; calls() reads them back.
        QString log() const { return dir.filePath(QStringLiteral("tools.log")); }
        Host()
        {
            // Both folders exist even in rows that write nothing into them, so the probe always
            // finds an empty ufw folder rather than a missing one.
            QDir().mkpath(bin());
            QDir().mkpath(ufw());
        }
        // firewall-cmd answering --state and --list-ports as given (exit codes too).
        void firewalld(const QByteArray &state, int stateExit, const QByteArray &ports, int portsExit)
        {
            // The answer depends on the first argument only: --state and --list-ports print the
            // given text and exit with the given code, and anything else exits 2. The state and
            // ports text sit inside single quotes in the script, so they must contain no single
            // quote.
            writeFile(bin() + QStringLiteral("/firewall-cmd"),
                      "#!/bin/sh\necho \"firewall-cmd $*\" >> '" + log().toUtf8() + "'\n"
                      "case \"$1\" in\n"
                      "  --state) echo '" + state + "'; exit " + QByteArray::number(stateExit) + ";;\n"
                      "  --list-ports) echo '" + ports + "'; exit " + QByteArray::number(portsExit) + ";;\n"
                      "esac\nexit 2\n", true);
        }
        // Whatever arguments it gets, the fake nft prints the stored ruleset.json and exits with
        // exitCode. The "nft-denied" row stores an error text with exit 1 instead of JSON.
        void nft(const QByteArray &json, int exitCode = 0)
        {
            writeFile(dir.filePath(QStringLiteral("ruleset.json")), json);
            writeFile(bin() + QStringLiteral("/nft"),
                      "#!/bin/sh\necho \"nft $*\" >> '" + log().toUtf8() + "'\ncat '"
                      + dir.filePath(QStringLiteral("ruleset.json")).toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n",
                      true);
        }
        // Logs its call, then sleeps 20 s. That is far beyond the 400 ms tool timeout and the 6000
        // ms bound on the whole start-up, so the row passes only if the probe gives up on the
        // tool.
        void hangingTool(const QString &name)
        {
            writeFile(bin() + QLatin1Char('/') + name,
                      "#!/bin/sh\necho \"" + name.toUtf8() + " $*\" >> '" + log().toUtf8() + "'\nexec sleep 20\n", true);
        }
        // Returns one entry per logged invocation. Without a log file, which means no fake was
        // run, the list is empty.
        QStringList calls() const
        {
            QFile f(log());
            if (!f.open(QIODevice::ReadOnly))
                return {};
            return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    };

private slots:
    void init()
    {
        FLines.clear();
        // Runs before every data row and collects each line the firewall code writes, so each row
        // starts with an empty FLines.
        duvo::SetFirewallOutput([this](const std::string &line) { FLines << QString::fromStdString(line); });
    }
    // Detaches the sink after every row, so no later output reaches a lambda that refers to this
    // object.
    void cleanup() { duvo::SetFirewallOutput(nullptr); }

    void probe_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("lines");   // each must be among the output lines
        QTest::addColumn<bool>("notice");         // "Admin Rights" shown, start-up ends with 0x80070005

        const QString open20034 = QStringLiteral("Port 20034 is open in the firewall.\n");
        const QString open62751 = QStringLiteral("Port 62751 is open in the firewall.\n");
        const QString closed20034 = QStringLiteral("Port 20034 is not open in the firewall.\n");
        const QString failed = QStringLiteral("WindowsFirewallPortAdd failed: 0x80070005\n");
        const QString unreadable = QStringLiteral(
            "Port 20034 counts as open: the firewall's rules cannot be read without administrator rights.\n");

        // No tools and no ufw configuration: the firewall counts as off and nothing is reported.
        QTest::newRow("nothing installed") << QString() << QByteArray() << false << QStringList{} << false;
        QTest::newRow("firewalld, both ports") << QStringLiteral("firewalld") << QByteArray("20034/udp 62751/tcp") << true
                                               << QStringList{QStringLiteral("The firewall is on.\n"), open20034, open62751}
                                               << false;
        // The range 20000-20100 contains 20034, so the port counts as open with no explicit entry.
        QTest::newRow("firewalld, port range") << QStringLiteral("firewalld") << QByteArray("20000-20100/udp 62751/tcp")
                                               << true << QStringList{open20034, open62751} << false;
        // Only the TCP port is listed, so the UDP port is closed. A notice is expected, together
        // with the firewall-cmd commands an administrator would run.
        QTest::newRow("firewalld, 62751/tcp only")
            << QStringLiteral("firewalld") << QByteArray("62751/tcp") << true
            << QStringList{closed20034, failed,
                           QStringLiteral("To open port 20034 (NB) an administrator runs: sudo firewall-cmd --permanent "
                                          "--add-port=20034/udp && sudo firewall-cmd --reload\n")}
            << true;
        // 20034 open for TCP does not count, because the probe needs it for UDP.
        QTest::newRow("firewalld, 20034 as tcp only") << QStringLiteral("firewalld") << QByteArray("20034/tcp 62751/tcp")
                                                      << true << QStringList{closed20034, failed} << true;
        // --list-ports exits 11 with an authorization error. The port is then taken as open and no
        // notice or failure appears.
        QTest::newRow("firewalld, ports unreadable") << QStringLiteral("firewalld-denied") << QByteArray() << true
                                                     << QStringList{unreadable} << false;
        // --state exits 252, so the firewall is not on and the ports are never listed.
        QTest::newRow("firewalld not running") << QStringLiteral("firewalld-off") << QByteArray() << false << QStringList{}
                                               << false;
        QTest::newRow("ufw off") << QStringLiteral("ufw") << QByteArray("ENABLED=no\n") << false << QStringList{} << false;
        // ENABLED=yes but no user.rules in the folder, so the rules cannot be read and 20034
        // counts as open.
        QTest::newRow("ufw on, rules unreadable") << QStringLiteral("ufw") << QByteArray("ENABLED=yes\n") << true
                                                  << QStringList{unreadable} << false;
        // 62751 is covered by the 62000:63000 part of the multiport rule.
        QTest::newRow("ufw on, rules accept both")
            << QStringLiteral("ufw-rules") << QByteArray("*filter\n:ufw-user-input - [0:0]\n"
                                                         "-A ufw-user-input -p udp --dport 20034 -j ACCEPT\n"
                                                         "-A ufw-user-input -p tcp -m multiport --dports 22,62000:63000 -j ACCEPT\nCOMMIT\n")
            << true << QStringList{open20034, open62751} << false;
        QTest::newRow("ufw on, 20034 only from one network")
            << QStringLiteral("ufw-rules") << QByteArray("-A ufw-user-input -p udp -s 10.0.0.0/8 --dport 20034 -j ACCEPT\n"
                                                         "-A ufw-user-input -p tcp --dport 62751 -j ACCEPT\n")
            << true << QStringList{closed20034, QStringLiteral("To open port 20034 (NB) an administrator runs: sudo ufw allow 20034/udp\n")}
            << true;
        QTest::newRow("nftables, policy drop with accepts")
            << QStringLiteral("nft")
            << nftRuleset("drop", nftRule(kEstablished) + nftRule(dport("udp", "20034")) + nftRule(dport("tcp", "62751")))
            << true << QStringList{open20034, open62751} << false;
        // 20034 falls in the anonymous set's 20000-20100 range, and 62751 is an element of the
        // named set duvo that the TCP rule references.
        QTest::newRow("nftables, port set and named set")
            << QStringLiteral("nft")
            << nftRuleset("drop",
                          nftRule(dport("udp", "{\"set\": [53, {\"range\": [20000, 20100]}]}")) + nftRule(dport("tcp", "\"@duvo\"")),
                          "{\"set\": {\"family\": \"inet\", \"table\": \"filter\", \"name\": \"duvo\", \"elem\": [22, 62751]}}, ")
            << true << QStringList{open20034, open62751} << false;
        QTest::newRow("nftables, only established accepted")
            << QStringLiteral("nft") << nftRuleset("drop", nftRule(kEstablished) + nftRule(dport("tcp", "62751"))) << true
            << QStringList{closed20034, failed} << true;
        // The policy is accept, but the last rule drops everything that no earlier rule accepted,
        // including 20034.
        QTest::newRow("nftables, last rule drops")
            << QStringLiteral("nft")
            << nftRuleset("accept", nftRule(dport("tcp", "62751")) + nftRule("{\"drop\": null}")) << true
            << QStringList{closed20034, failed} << true;
        // Policy accept with no drop rule means the firewall is reported as off.
        QTest::newRow("nftables, policy accept") << QStringLiteral("nft") << nftRuleset("accept", nftRule(dport("tcp", "22")))
                                                 << false << QStringList{} << false;
        QTest::newRow("nftables, not allowed to read")
            << QStringLiteral("nft-denied") << QByteArray() << false << QStringList{} << false;
        // Truncated JSON: the firewall is treated as off with no "failed" line.
        QTest::newRow("nftables, malformed") << QStringLiteral("nft") << QByteArray("{\"nftables\": [{\"chain\": 5}, ") << false
                                             << QStringList{} << false;
        QTest::newRow("hanging firewall-cmd") << QStringLiteral("hang") << QByteArray() << false << QStringList{} << false;
    }

    void probe()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, data);
        QFETCH(bool, on);
        QFETCH(QStringList, lines);
        QFETCH(bool, notice);

        // A new Host per row, so fakes and logs never carry over between rows.
        Host host;
        if (setup == QLatin1String("firewalld"))
            host.firewalld("running", 0, data, 0);
        else if (setup == QLatin1String("firewalld-denied"))
            host.firewalld("running", 0, "Authorization failed.", 11);
        else if (setup == QLatin1String("firewalld-off"))
            host.firewalld("not running", 252, "", 252);
        else if (setup == QLatin1String("ufw"))
            writeFile(host.ufw() + QStringLiteral("/ufw.conf"), "# ufw\n" + data);
        else if (setup == QLatin1String("ufw-rules")) {
            // ufw is enabled in every "ufw-rules" row, so the user.rules content alone decides
            // which ports are open.
            writeFile(host.ufw() + QStringLiteral("/ufw.conf"), "ENABLED=yes\nLOGLEVEL=low\n");
            writeFile(host.ufw() + QStringLiteral("/user.rules"), data);
        } else if (setup == QLatin1String("nft"))
            host.nft(data);
        else if (setup == QLatin1String("nft-denied"))
            host.nft("Operation not permitted (you must be root)", 1);
        else if (setup == QLatin1String("hang"))
            host.hangingTool(QStringLiteral("firewall-cmd"));
        // Every case also has an nft that would say "on" unless another tool decided first
        // or the case is about nft itself.
        duvo::HostFirewall firewall;
        // Only the fake folder is searched and the ufw root is the temporary folder, so the real
        // tools and configuration are never reached.
        firewall.setSearchPath({host.bin()});
        firewall.setUfwRoot(host.ufw());
        if (setup == QLatin1String("hang"))
            firewall.setToolTimeoutMs(400);  // the real limit (2 s) holds for the others

        ScriptedPrompts prompts;
        // The scripted answer is queued only in rows that expect the admin notice. The later
        // pending() check expects it to be used up.
        if (notice)
            prompts.answer(Ok, QStringLiteral("Local Admin rights required!"), QStringLiteral("Admin Rights"));
        TaskDialog dialog;
        QElapsedTimer clock;
        clock.start();
        const HRESULT hr = SetupFirewall(firewall, QStringLiteral("/opt/duvo/VelmorDuvoStudio"), dialog);
        // The bound holds for every row, and it is the real check on the "hang" row's 20 s sleep.
        QVERIFY(clock.elapsed() < 6000);
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(hr, notice ? FW_E_ACCESSDENIED : FW_S_OK);
        QCOMPARE(FLines.contains(QStringLiteral("The firewall is on.\n")), on);
        // A firewall that is on must also report the application path as enabled.
        if (on)
            QVERIFY(FLines.contains(QStringLiteral("Authorized application /opt/duvo/VelmorDuvoStudio is enabled in the firewall.\n")));
        for (const QString &line : lines)
            QVERIFY2(FLines.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + FLines.join(QString())));
        // Rows without a notice must not print any line containing "failed".
        if (!notice)
            QVERIFY(!FLines.join(QString()).contains(QStringLiteral("failed")));
        // "counts as open" may appear only in rows that expect it.
        if (!lines.contains(QStringLiteral("Port 20034 counts as open: the firewall's rules cannot be read without administrator rights.\n")))
            QVERIFY(!FLines.join(QString()).contains(QStringLiteral("counts as open")));

        // The fakes were only asked to read.
        const QStringList readOnly{QStringLiteral("firewall-cmd --state"), QStringLiteral("firewall-cmd --list-ports"),
                                   QStringLiteral("nft -j list ruleset")};
        // Each logged call must be one of the three read-only invocations; any other argument list
        // fails the row with that call as its message.
        for (const QString &call : host.calls())
            QVERIFY2(readOnly.contains(call), qPrintable(call));
    }

    void realRulesetInANamespaceOfOurOwn()
    {
        // Looks only in /usr/sbin and /sbin. Without nft there, the row is skipped.
        const QString nft = QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (nft.isEmpty())
            QSKIP("nft is not installed");
        QProcess check;
        // unshare -rn runs nft in a new user and network namespace. If that fails or takes more
        // than 5 s, this host cannot run the row and it is skipped.
        check.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), nft, QStringLiteral("list"), QStringLiteral("ruleset")});
        if (!check.waitForFinished(5000) || check.exitCode() != 0)
            QSKIP("no network namespace can be made here");

        Host host;
        const QString rules = host.dir.filePath(QStringLiteral("duvo.nft"));
        // A drop policy, with 62751 in the interval set duvo and 20034 inside the UDP range
        // 20000-20100, so both ports should count as open.
        writeFile(rules, "table inet filter {\n"
                         "  set duvo { type inet_service; flags interval; elements = { 62751, 30000-30010 } }\n"
                         "  chain input {\n"
                         "    type filter hook input priority 0; policy drop;\n"
                         "    ct state established,related accept\n"
                         "    iifname \"lo\" accept\n"
                         "    tcp dport @duvo accept\n"
                         "    udp dport { 53, 20000-20100 } accept\n"
                         "  }\n"
                         "}\n");
        // Each run of "nft" loads the ruleset into a fresh namespace and lists it there.
        writeFile(host.bin() + QStringLiteral("/nft"),
                  "#!/bin/sh\necho \"nft $*\" >> '" + host.log().toUtf8() + "'\n"
                  "exec unshare -rn sh -c '" + nft.toUtf8() + " -f \"$0\" && " + nft.toUtf8() + " \"$@\"' '"
                  + rules.toUtf8() + "' \"$@\"\n", true);
        duvo::HostFirewall firewall;
        firewall.setSearchPath({host.bin()});
        firewall.setUfwRoot(host.ufw());
        ScriptedPrompts prompts;
        TaskDialog dialog;
        // No prompt is scripted here, so the start-up has to succeed without a notice.
        QCOMPARE(SetupFirewall(firewall, QStringLiteral("/opt/duvo/VelmorDuvoStudio"), dialog), FW_S_OK);
        QCOMPARE(firewall.kind(), duvo::HostFirewall::Kind::Nftables);
        QVERIFY2(FLines.contains(QStringLiteral("Port 20034 is open in the firewall.\n")), qPrintable(FLines.join(QString())));
        QVERIFY(FLines.contains(QStringLiteral("Port 62751 is open in the firewall.\n")));
        // Exactly one call: the probe listed the ruleset once as JSON and ran no other nft
        // command.
        QCOMPARE(host.calls(), QStringList{QStringLiteral("nft -j list ruleset")});
    }
};

// Supplies main(), which runs each private slot between init and cleanup, and probe once per data
// row.
QTEST_MAIN(TestHostFirewall)
#include "tst_hostfirewall.moc"
