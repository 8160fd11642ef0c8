// The single-instance hand-over, with real processes of the workstation.

#include <QDeadlineTimer>
#include <QList>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    QString FProgram;
    QTemporaryDir FFolder;
    QString FKey;
    // The instances started, by name, with what each wrote so far.
    struct Started {
        const char *name;
        QProcess *process;
        QByteArray output;
    };
    QList<Started> FStarted;

    void start(QProcess &p, const char *name)
    {
        FStarted.append({name, &p, {}});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DUVO_INSTANCE_KEY"), FKey);
        env.insert(QStringLiteral("DUVO_PROGRAM_FOLDER"), FFolder.path());
        env.insert(QStringLiteral("DUVO_STARTUP_WAIT_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("DUVO_NO_SLEEP_INHIBITOR"), QStringLiteral("1"));
        // Discovery, where it runs, stays on a loopback lab of its own.
        env.insert(QStringLiteral("DUVO_MODULE_TARGET"), QStringLiteral("127.0.31.2"));
        env.insert(QStringLiteral("DUVO_MODULE_BIND"), QStringLiteral("127.0.31.1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(FProgram, {QStringLiteral("--some"), QStringLiteral("argument")});
        QVERIFY(p.waitForStarted(10000));
    }

    // True once a running instance takes connections on the key's socket (a socket left
    // behind by a process that died refuses them). The probe carries no command line, so the
    // instance ignores it.
    bool accepting() const
    {
        QLocalSocket probe;
        probe.connectToServer(FKey);
        const bool up = probe.waitForConnected(1000);
        probe.abort();
        return up;
    }

    // Waits, bounded, until an instance takes connections; false when it never did.
    bool waitUntilAccepting(QProcess &p, int ms = 60000) const
    {
        const QDeadlineTimer deadline(ms);
        while (!accepting()) {
            if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
                return accepting();
            QTest::qWait(20);
        }
        return true;
    }

    // The message of a failed check: what went wrong, and how each instance fared with all it
    // wrote (kept, as a check's message is made whether the check fails or not).
    QByteArray said(const char *what)
    {
        QByteArray text(what);
        for (Started &s : FStarted) {
            s.output += s.process->readAllStandardOutput();
            text += QByteArray("\n--- the ") + s.name + " instance: "
                    + (s.process->state() == QProcess::NotRunning ? "ended, exit code " + QByteArray::number(s.process->exitCode())
                                                                   : QByteArray("running"))
                    + ", output:\n" + s.output;
        }
        return text;
    }

    static void stop(QProcess &p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

private slots:
    void initTestCase()
    {
        FProgram = qEnvironmentVariable("DUVO_TEST_BINARY_DIR") + QStringLiteral("/bin/VelmorDuvoStudio");
        if (!QFileInfo::exists(FProgram))
            QSKIP("the workstation program is not built");
        FKey = QStringLiteral("duvo-test-") + QUuid::createUuid().toString(QUuid::Id128);
    }

    void secondStartHandsOverAndEndsWithZero()
    {
        QProcess first, second, third;
        FStarted.clear();
        start(first, "first");
        QVERIFY2(waitUntilAccepting(first), said("the first instance did not come up").constData());

        start(second, "second");
        QVERIFY2(second.waitForFinished(60000), said("the second instance kept running").constData());
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
                 said("the second instance did not end well").constData());
        // The first ignores the command line.
        QVERIFY2(first.state() == QProcess::Running, said("the first instance ended").constData());

        // A first instance that died leaves its socket behind: the next start runs anyway.
        stop(first);
        QVERIFY(!accepting());
        start(third, "third");
        QVERIFY2(waitUntilAccepting(third), said("the third instance did not come up").constData());
        QVERIFY2(third.state() == QProcess::Running, said("the third instance ended").constData());
        stop(third);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
