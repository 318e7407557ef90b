// The translation loader: the locale it is given picks the page's and Qt's catalogues.
#include <btntabwidget.h>
#include <emappagetoolbar.h>
#include <emaptree.h>
#include <leftbar.h>
#include <paramsmgr.h>
#include <testsupport.h>
#include <zntranslator.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a ZnTranslator for a locale, then makes widgets or asks for texts and compares the
// wording. The loader has to come before the widgets and outlive the lookups, since its destructor
// removes the translators again. toolTipOf and tabCaptions read the wording back from the widgets.
QString toolTipOf(const EMapPageToolBar& bar, const char* name)
{
    auto button = bar.findChild<QPushButton*>(QLatin1String(name));
    // A missing button gives a null string, so the comparison fails instead of the test crashing.
    return button ? button->toolTip() : QString();
}

QStringList tabCaptions()
{
    // A new bar for each call, so the captions come from the translators installed at that moment.
    LeftBar bar;
    QStringList captions;
    for (int i = 0; i < bar.tabWidget()->count(); ++i)
        captions << bar.tabWidget()->tabButton(i)->text();
    return captions;
}

} // namespace

class tst_ZnTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void chineseCatalogueTranslatesThePage();
    void chineseLocaleTranslatesQtOwnTexts();
    void localeWithoutCatalogueGetsEnglishWording_data();
    void localeWithoutCatalogueGetsEnglishWording();

private:
    TestSupport::TempDir _dir;
};

void tst_ZnTranslator::initTestCase()
{
    QVERIFY(_dir.isValid());
    // Set before create(), so the temporary path is already in place when the tree is set up.
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _dir.databasePath());
    QVERIFY2(znEMapTree()->create(), qPrintable(znEMapTree()->lastError()));
}

void tst_ZnTranslator::cleanupTestCase()
{
    znParamsMgr()->clearOverrides();
}

void tst_ZnTranslator::chineseCatalogueTranslatesThePage()
{
    {
        const ZnTranslator translator(QLocale(QStringLiteral("zh_CN")));
        // Also true when the English catalogue was loaded as the fallback, so the Chinese texts
        // below are what prove the choice.
        QVERIFY(translator.hasPageTranslation());
        EMapPageToolBar bar;
        QCOMPARE(toolTipOf(bar, "previewBtn"), QStringLiteral("预览地图"));
        QCOMPARE(toolTipOf(bar, "deleteItemBtn"), QStringLiteral("删除元素"));
        QCOMPARE(tabCaptions(), QStringList({QStringLiteral("地图"), QStringLiteral("视频"),
                                             QStringLiteral("其他")}));
    }
    // Gone with the loader: widgets made afterwards are English again.
    EMapPageToolBar bar;
    QCOMPARE(toolTipOf(bar, "previewBtn"), QStringLiteral("Preview Map"));
}

void tst_ZnTranslator::chineseLocaleTranslatesQtOwnTexts()
{
    const ZnTranslator translator(QLocale(QStringLiteral("zh_CN")));
    // Needs Qt's own qtbase catalogue for Chinese in Qt's translations folder; without it the test
    // stops here.
    QVERIFY(translator.hasQtTranslation());
    // The message boxes' Yes and No come from Qt's own catalogue.
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
}

void tst_ZnTranslator::localeWithoutCatalogueGetsEnglishWording_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("language without a page catalogue") << "de_DE";
    // The lookup goes from zh_TW to more general names, not across to zh_CN, so this row ends at
    // emap_en too.
    QTest::newRow("Traditional Chinese") << "zh_TW";
    // QLocale turns a name it can't parse into the C locale, so this row takes the same path as
    // the last one.
    QTest::newRow("not a locale") << "klingon";
    QTest::newRow("C") << "C";
}

void tst_ZnTranslator::localeWithoutCatalogueGetsEnglishWording()
{
    QFETCH(QString, locale);
    // The braces matter: with parentheses this line would declare a function taking a QLocale
    // named locale.
    const ZnTranslator translator{QLocale(locale)};
    QVERIFY(translator.hasPageTranslation());
    EMapPageToolBar bar;
    // Texts worded well already stay as the sources say; the clumsy ones are reworded.
    QCOMPARE(toolTipOf(bar, "editBtn"), QStringLiteral("Edit Map"));
    QCOMPARE(tabCaptions(), QStringList({QStringLiteral("Maps"), QStringLiteral("Videos"),
                                         QStringLiteral("Others")}));
    // Asks for the text by context and source, without making the widget. translate() returns the
    // source itself when nothing matches, so a reworded result proves the English catalogue is in
    // use.
    QCOMPARE(QCoreApplication::translate("ZnElectronicMapPage",
                                         "Map have been changed,do you want to save?"),
             QStringLiteral("The maps have changed. Do you want to save them?"));
    QCOMPARE(QCoreApplication::translate("LeftBar", "Gis map"), QStringLiteral("GIS map"));
    // The disambiguation is part of the lookup, so it has to match the catalogue's entry exactly.
    QCOMPARE(QCoreApplication::translate("NodeNavigationBar", "%1> ",
                                         "breadcrumb: the map shown, at the end"),
             QStringLiteral("%1"));
}

QTEST_MAIN(tst_ZnTranslator)
#include "tst_zntranslator.moc"
