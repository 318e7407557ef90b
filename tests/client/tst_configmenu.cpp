// The File menu's export and import of the map configuration, driven through the client's
// window: the menu opened and its entries chosen with the mouse, the file named by typing it
// into the file dialog, the questions answered with clicks; the page follows an import.
#include "clientready.h"

#include <clientwindow.h>

#include <emapconfigexchange.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <modalanswers.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <testsupport.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Runs before the application object exists, as the client's main() does.
const bool s_clientReady = ClientReady::prepare();

// The names of the top-level maps of the database at path, in the tree's order.
QStringList storedMaps(const QString& path)
{
    EMapTree other;
    other.setDatabasePath(path);
    if (!other.create())
        return {other.lastError()};
    QStringList names;
    for (EMapTreeNode* map : other.rootNode()->childs(false))
        names.append(map->name());
    return names;
}

QStringList shownMaps()
{
    QStringList names;
    for (EMapTreeNode* map : znEMapTree()->rootNode()->childs(false))
        names.append(map->name());
    return names;
}

// Makes a database at path holding picture maps of the given names.
bool makeDatabase(EMapTree* tree, const QString& path, const QStringList& maps)
{
    tree->setDatabasePath(path);
    if (!tree->create())
        return false;
    for (const QString& name : maps) {
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, name);
        if (!tree->addNewNodeTo(nullptr, tree->createNode(info)))
            return false;
    }
    return tree->saveToDatabase();
}

// Types file's name into a file dialog (which opens in file's folder) and clicks Save or
// Open, as the operator does.
void typeFileName(QDialog* dialog, const QString& file)
{
    auto edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isDefault())
            accept = button;
    }
    if (!edit || !accept) {
        qWarning("no file name field or no default button in '%s'",
                 qPrintable(dialog->windowTitle()));
        dialog->reject();
        return;
    }
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QFileInfo(file).fileName());
    QTest::mouseClick(accept, Qt::LeftButton);
    if (dialog->isVisible()) {
        qWarning("'%s' did not take '%s'", qPrintable(dialog->windowTitle()),
                 qPrintable(edit->text()));
        dialog->reject();
    }
}

} // namespace

class tst_ConfigMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportThenImport_data();
    void exportThenImport();
    void importRefusedWithUnsavedEdits();

private:
    // Opens the File menu with a click on the menu bar and clicks its entry objectName.
    void _choose(const QString& objectName);

    TestSupport::TempDir _dir;
    std::unique_ptr<ClientWindow> _window;
    QString _database;
};

void tst_ConfigMenu::initTestCase()
{
    QVERIFY(s_clientReady);
    QVERIFY(_dir.isValid());
    QApplication::setQuitOnLastWindowClosed(false);
    qputenv("EMAP_SETTINGS", _dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // The file dialogs open in the folder used last.
    znParamsMgr()->setValue(QStringLiteral("configuration/folder"), _dir.path());
}

void tst_ConfigMenu::init()
{
    _database = _dir.filePath(QStringLiteral("%1.sqlite")
                                  .arg(QTest::currentDataTag())
                                  .replace(QLatin1Char(' '), QLatin1Char('_')));
    znParamsMgr()->setOverride(QStringLiteral("database/path"), _database);
    QVERIFY(makeDatabase(znEMapTree(), _database,
                         {QStringLiteral("Headquarters"), QStringLiteral("Depot")}));
    _window = std::make_unique<ClientWindow>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void tst_ConfigMenu::cleanup()
{
    if (znEMapTree()->_unsavedChanges)
        znEMapTree()->giveupSaving();
    _window.reset();
    znParamsMgr()->clearOverrides();
}

void tst_ConfigMenu::_choose(const QString& objectName)
{
    QMenuBar* bar = _window->menuBar();
    QMenu* file = bar->findChild<QMenu*>();
    QVERIFY(file);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    QTRY_VERIFY(file->isVisible());
    auto action = _window->findChild<QAction*>(objectName);
    QVERIFY(action);
    // Choosing runs the dialogs' loops inside the click; the answers are queued before.
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(action).center());
}

void tst_ConfigMenu::exportThenImport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("after");

    // The file holds the two maps as exported; the database has gained a third since.
    QTest::newRow("merge") << QStringLiteral("Merge")
                           << QStringList{"Headquarters", "Depot", "Annex"};
    QTest::newRow("replace") << QStringLiteral("Replace") << QStringList{"Headquarters", "Depot"};
}

void tst_ConfigMenu::exportThenImport()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, after);

    const QString file = _dir.filePath(QStringLiteral("%1.zip").arg(mode));
    TestSupport::ModalAnswers answers;
    answers.expect([file](QDialog* dlg) { typeFileName(dlg, file); });
    // The progress dialog is left to the work it follows.
    answers.expect([](QDialog*) {});
    answers.expectClick(QStringLiteral("OK"));
    _choose(QStringLiteral("exportConfigurationAction"));
    QCOMPARE(answers.pending(), 0);
    QStringList shown = answers.takeShown();
    QVERIFY2(!shown.contains(QStringLiteral("<unexpected dialog>")), qPrintable(shown.join('|')));
    QCOMPARE(shown.last().trimmed(),
             QStringLiteral("The map configuration was written to %1.").arg(file));
    QVERIFY(QFile::exists(file));

    // Another workstation adds a map after the export.
    {
        EMapTree other;
        other.setDatabasePath(_database);
        QVERIFY(other.create());
        __tagPzEMapInfo info{};
        info.nMapType = PZ_EMAP_CUSTOMIZED;
        Pz::setFieldText(info.szMapName, QStringLiteral("Annex"));
        QVERIFY(other.addNewNodeTo(nullptr, other.createNode(info)));
        QVERIFY2(other.saveToDatabase(), qPrintable(other.lastError()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownMaps(), storedMaps(_database), 10000);

    answers.expect([file](QDialog* dlg) { typeFileName(dlg, file); });
    answers.expectClick(mode);
    // What would change, from a dry run.
    answers.expectClick(QStringLiteral("OK"));
    answers.expect([](QDialog*) {});
    answers.expectClick(QStringLiteral("OK"));
    _choose(QStringLiteral("importConfigurationAction"));
    QCOMPARE(answers.pending(), 0);
    shown = answers.takeShown();
    QVERIFY2(!shown.contains(QStringLiteral("<unexpected dialog>")), qPrintable(shown.join('|')));
    QCOMPARE(shown.last().trimmed(), QStringLiteral("The map configuration was imported."));

    QCOMPARE(storedMaps(_database), after);
    // The page follows the import as it follows any other save.
    QTRY_COMPARE_WITH_TIMEOUT(shownMaps(), after, 10000);
    QVERIFY(!znEMapTree()->_unsavedChanges);
}

void tst_ConfigMenu::importRefusedWithUnsavedEdits()
{
    ZnElectronicMapPage* page = _window->page();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("editBtn")), Qt::LeftButton);
    QCOMPARE(page->state(), ZN::STATE_EDIT);
    znEMapTree()
        ->findNode(QStringLiteral("Depot"), EMapTreeNode::DisplayNameRole, nullptr)
        ->setData(EMapTreeNode::DisplayNameRole, QStringLiteral("Depot (edited)"));
    QVERIFY(znEMapTree()->_unsavedChanges);

    TestSupport::ModalAnswers answers;
    answers.expectClick(QStringLiteral("OK"));
    _choose(QStringLiteral("importConfigurationAction"));
    QCOMPARE(answers.pending(), 0);
    const QStringList shown = answers.takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().trimmed(),
             QStringLiteral("Save or give up your edits before importing."));
    // The edits stay.
    QVERIFY(znEMapTree()->_unsavedChanges);
    QCOMPARE(page->state(), ZN::STATE_EDIT);
}

QTEST_MAIN(tst_ConfigMenu)
#include "tst_configmenu.moc"
