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

QTEST_MAIN(tst_ParamsMgr)
#include "tst_paramsmgr.moc"
