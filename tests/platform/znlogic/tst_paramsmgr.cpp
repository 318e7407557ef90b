// Where the client's parameters come from, and in which order they win.
#include <paramsmgr.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QTest>

class tst_ParamsMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void databasePathPrecedence();
    void settingsAndDefaults();
    void probeSettings();
};

void tst_ParamsMgr::initTestCase()
{
    // Keep the user's real settings out of the test.
    static TestSupport::TempDir dir;
    qputenv("EMAP_SETTINGS", dir.filePath(QStringLiteral("settings.ini")).toUtf8());
}

void tst_ParamsMgr::databasePathPrecedence()
{
    ParamsMgr params;
    qunsetenv("EMAP_DATABASE");
    params.parseArguments({QStringLiteral("client")});
    QVERIFY(params.databasePath().endsWith(QStringLiteral("/emap.sqlite")));

    params.setValue(QStringLiteral("database/path"), QStringLiteral("/srv/setting.sqlite"));
    QCOMPARE(params.databasePath(), QStringLiteral("/srv/setting.sqlite"));

    qputenv("EMAP_DATABASE", "/srv/env.sqlite");
    QCOMPARE(params.databasePath(), QStringLiteral("/srv/env.sqlite"));

    params.parseArguments({QStringLiteral("client"), QStringLiteral("--database"),
                           QStringLiteral("/srv/arg.sqlite")});
    QCOMPARE(params.databasePath(), QStringLiteral("/srv/arg.sqlite"));
    params.parseArguments({QStringLiteral("client"), QStringLiteral("--database=/srv/eq.sqlite")});
    QCOMPARE(params.databasePath(), QStringLiteral("/srv/eq.sqlite"));

    params.setOverride(QStringLiteral("database/path"), QStringLiteral("/tmp/test.sqlite"));
    QCOMPARE(params.databasePath(), QStringLiteral("/tmp/test.sqlite"));
    qunsetenv("EMAP_DATABASE");
    params.setValue(QStringLiteral("database/path"), QVariant());
}

void tst_ParamsMgr::settingsAndDefaults()
{
    ParamsMgr params;
    QCOMPARE(params.appName(), QStringLiteral("Zn Client"));
    QCOMPARE(params.databaseBusyTimeoutMs(), 5000);
    QCOMPARE(params.pictureLimitMB(), 256);
    params.setValue(QStringLiteral("app/name"), QStringLiteral("Control Room"));
    QCOMPARE(ParamsMgr().appName(), QStringLiteral("Control Room"));
    params.setOverride(QStringLiteral("map/pictureLimitMB"), -5);
    QCOMPARE(params.pictureLimitMB(), 1);
    params.setValue(QStringLiteral("app/name"), QVariant());
}

// The probe's settings: defaults, the settings file, and values out of range held to their bounds.
void tst_ParamsMgr::probeSettings()
{
    ParamsMgr params;
    QVERIFY(params.probeEnabled());
    QCOMPARE(params.probeIntervalMs(), 30000);
    QCOMPARE(params.probeTimeoutMs(), 5000);
    QCOMPARE(params.probeConcurrency(), 32);
    params.setValue(QStringLiteral("live/probe"), false);
    params.setValue(QStringLiteral("live/probeIntervalMs"), 10);
    params.setValue(QStringLiteral("live/probeTimeoutMs"), 2000);
    params.setValue(QStringLiteral("live/probeConcurrency"), 100000);
    ParamsMgr reread;
    QVERIFY(!reread.probeEnabled());
    QCOMPARE(reread.probeIntervalMs(), 1000);
    QCOMPARE(reread.probeTimeoutMs(), 2000);
    QCOMPARE(reread.probeConcurrency(), 1000);
    reread.setOverride(QStringLiteral("live/probe"), true);
    QVERIFY(reread.probeEnabled());
    for (const char* key :
         {"live/probe", "live/probeIntervalMs", "live/probeTimeoutMs", "live/probeConcurrency"})
        params.setValue(QString::fromLatin1(key), QVariant());
}

QTEST_MAIN(tst_ParamsMgr)
#include "tst_paramsmgr.moc"
