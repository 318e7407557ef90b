// The File menu's export and import of the whole map configuration: file choice, the
// question merge or replace, what would change, and a progress dialog.
#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

class ConfigMenu : public QObject
{
    Q_OBJECT

public:
    // Adds the two actions to menu; dialogs open over window.
    ConfigMenu(QMenu* menu, QWidget* window);

private slots:
    void onExportActionTriggered();
    void onImportActionTriggered();

private:
    // The window may go while a dialog's event loop runs: held as a guarded pointer.
    QPointer<QWidget> _window;
};
