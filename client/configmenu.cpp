// Export and import of the map configuration from the client's File menu.
#include "configmenu.h"

#include <emapconfigexchange.h>
#include <emaptree.h>
#include <paramsmgr.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// Follows the exchange's steps in a modal progress dialog.
struct ProgressShown
{
    QProgressDialog* dialog;
    void operator()(const QString& step, int done, int total) const
    {
        dialog->setMaximum(total);
        // An empty step keeps the previous label, so only the bar moves.
        if (!step.isEmpty())
            dialog->setLabelText(step);
        // Set after the maximum, because a progress dialog resets itself when its value reaches
        // the maximum: a step 3 of 5 measured against an old maximum of 3 would end the display
        // early.
        dialog->setValue(done);
    }
};

// The folder of the last file exported or imported, kept per workstation: an installer moves
// configurations through one folder again and again.
const QString FolderKey = QStringLiteral("configuration/folder");

// Falls back to the home folder when nothing is stored yet or the stored folder no longer exists.
QString lastFolder()
{
    const QString folder = znParamsMgr()->value(FolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// Stores the folder alone: for /data/site/map.zip it keeps /data/site. Both callers do this before
// the exchange runs, so a failed one is remembered too.
void rememberFolder(const QString& file)
{
    znParamsMgr()->setValue(FolderKey, QFileInfo(file).absolutePath());
}

} // namespace

// Being a child of the window, the object lives as long as it does and the caller need not keep
// the pointer. The object names stay the same in every language, unlike the translated texts.
ConfigMenu::ConfigMenu(QMenu* menu, QWidget* window) : QObject(window), _window(window)
{
    QAction* exportAction =
        menu->addAction(tr("&Export configuration..."), this, &ConfigMenu::onExportActionTriggered);
    exportAction->setObjectName(QStringLiteral("exportConfigurationAction"));
    QAction* importAction =
        menu->addAction(tr("&Import configuration..."), this, &ConfigMenu::onImportActionTriggered);
    importAction->setObjectName(QStringLiteral("importConfigurationAction"));
}

void ConfigMenu::onExportActionTriggered()
{
    const QString file = QFileDialog::getSaveFileName(
        _window, tr("Export configuration"),
        QDir(lastFolder()).filePath(QStringLiteral("emap-configuration.zip")),
        tr("Map configuration (*.zip)"));
    // The name is empty when the dialog was cancelled.
    if (file.isEmpty() || !_window)
        return;
    rememberFolder(file);
    // The null button text leaves out the cancel button, as the exchange is not interruptible from
    // here. The range of 3 is only a start; ProgressShown sets the real total with each step.
    QProgressDialog progress(tr("Exporting..."), QString(), 0, 3, _window);
    progress.setWindowModality(Qt::WindowModal);
    // Without this the dialog would hold back for its default delay of some seconds.
    progress.setMinimumDuration(0);
    progress.show();
    QString error;
    const bool ok = EMapConfigExchange::exportTo(znParamsMgr()->databasePath(), file, &error,
                                                 ProgressShown{&progress});
    // Hides the progress dialog before a message box opens.
    progress.reset();
    if (!_window)
        return;
    if (ok)
        QMessageBox::information(_window, tr("Export configuration"),
                                 tr("The map configuration was written to %1.").arg(file));
    else
        QMessageBox::warning(_window, tr("Export configuration"), error);
}

void ConfigMenu::onImportActionTriggered()
{
    // The edits exist only in memory while the import changes the stored configuration, so the
    // user has to settle them first.
    if (znEMapTree()->_unsavedChanges) {
        QMessageBox::information(_window, tr("Import configuration"),
                                 tr("Save or give up your edits before importing."));
        return;
    }
    const QString file =
        QFileDialog::getOpenFileName(_window, tr("Import configuration"), lastFolder(),
                                     tr("Map configuration or placements (*.zip *.csv)"));
    if (file.isEmpty() || !_window)
        return;
    rememberFolder(file);
    auto mode = EMapConfigExchange::Mode::Merge;
    // A placements CSV gets no question and stays with Merge. The ending is compared without case,
    // so SITE.CSV counts as well.
    if (!file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        QMessageBox ask(QMessageBox::Question, tr("Import configuration"),
                        tr("Merge the file's maps with these maps (maps of the same GUID are "
                           "replaced), or replace every map?"),
                        QMessageBox::Cancel, _window);
        QPushButton* merge = ask.addButton(tr("Merge"), QMessageBox::AcceptRole);
        QPushButton* replace = ask.addButton(tr("Replace"), QMessageBox::DestructiveRole);
        ask.exec();
        // Cancel, Escape and closing the box all end the import; only the two added buttons go on.
        if (!_window || (ask.clickedButton() != merge && ask.clickedButton() != replace))
            return;
        if (ask.clickedButton() == replace)
            mode = EMapConfigExchange::Mode::Replace;
    }
    const QString database = znParamsMgr()->databasePath();
    QString error;
    EMapImportReport preview;
    // The first pass is a dry run (true): it fills the preview and writes nothing. It uses the
    // mode of the later import, so the counts shown belong to the user's choice, and a file that
    // is refused ends here before any confirmation.
    if (!EMapConfigExchange::importFrom(database, file, mode, true, &preview, &error)) {
        QMessageBox::warning(_window, tr("Import configuration"), error);
        return;
    }
    QMessageBox confirm(QMessageBox::Question, tr("Import configuration"),
                        tr("Import %1? %2 added, %3 changed, %4 removed.")
                            .arg(file)
                            .arg(preview.added.size())
                            .arg(preview.changed.size())
                            .arg(preview.removed.size()),
                        QMessageBox::Ok | QMessageBox::Cancel, _window);
    confirm.setDetailedText(preview.text());
    // Nothing has been written up to here, so declining leaves the database as it was.
    if (confirm.exec() != QMessageBox::Ok || !_window)
        return;
    QProgressDialog progress(tr("Importing..."), QString(), 0, 3, _window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    // The second pass writes (false). It takes no report, since the preview was already shown, and
    // reads the file again by its path.
    const bool ok = EMapConfigExchange::importFrom(database, file, mode, false, nullptr, &error,
                                                   ProgressShown{&progress});
    progress.reset();
    if (!_window)
        return;
    // The page loads the imported maps as it loads any other save made elsewhere.
    if (ok)
        QMessageBox::information(_window, tr("Import configuration"),
                                 tr("The map configuration was imported."));
    else
        QMessageBox::warning(_window, tr("Import configuration"), error);
}
