// The operator's right click and their choice in the context menu it opens, for the tests of
// the map views: the click through the window (as the platform delivers it, so that Qt makes
// the context-menu event of it), the menu found among the application's popups.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <zntypes.h>

#include <functional>

namespace ContextMenuTest {

// A right press and release at pos of widget, delivered through its window. A menu the press
// opens runs its event loop inside this call.
inline void rightClick(QWidget* widget, const QPoint& pos)
{
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(pos));
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
}

// The menu shown now, or null.
inline QMenu* shownMenu()
{
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// The texts of the menu's entries, separators left out.
inline QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Chooses the entry text of menu as the operator does, with a click on it; Esc (nothing
// chosen) for an empty text or one the menu lacks.
inline void choose(QMenu* menu, const QString& text)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (!text.isEmpty() && action->text() == text) {
            const QPoint at = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            return;
        }
    }
    QTest::keyClick(menu, Qt::Key_Escape);
}

// The columns "target", "state" and "entries", and the rows of a camera and a hot region in
// both states: what their menus offer on either map kind.
inline void addItemEntryRows()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("entries");
    const QStringList editing{QStringLiteral("Properties"), QStringLiteral("Rename..."),
                              QStringLiteral("Delete")};
    QTest::newRow("camera, preview")
        << "camera" << int(ZN::STATE_PREVIEW) << QStringList{QStringLiteral("Live video")};
    QTest::newRow("camera, edit") << "camera" << int(ZN::STATE_EDIT)
                                  << QStringList{QStringLiteral("Live video")} + editing;
    QTest::newRow("hot region, preview")
        << "hot region" << int(ZN::STATE_PREVIEW) << QStringList{QStringLiteral("Open map")};
    QTest::newRow("hot region, edit")
        << "hot region" << int(ZN::STATE_EDIT) << QStringList{QStringLiteral("Open map")} + editing;
}

// The columns "target", "state" and "entry": the entry chosen in the menu of target.
inline void addChoiceColumns()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("entry");
}

// The choices that act on the node the menu is for, on either map kind, with their columns.
inline void addNodeChoiceRows()
{
    addChoiceColumns();
    QTest::newRow("live video") << "camera" << int(ZN::STATE_PREVIEW) << "Live video";
    QTest::newRow("open map") << "hot region" << int(ZN::STATE_PREVIEW) << "Open map";
    QTest::newRow("rename") << "camera" << int(ZN::STATE_EDIT) << "Rename...";
}

// Calls answer with the next menu shown (polling from a timer), once, inside the menu's own
// event loop. Gives up after timeoutMs without a menu. Returns the timer that watches for
// it: deleting it gives up at once (so that it cannot answer a later test's menu).
inline QPointer<QTimer> whenMenuShown(std::function<void(QMenu*)> answer, int timeoutMs = 10000)
{
    auto timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, answer, timeoutMs]() {
        *waited += 10;
        QMenu* menu = shownMenu();
        if (menu || *waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (menu)
                answer(menu);
        }
    });
    timer->start();
    return timer;
}

} // namespace ContextMenuTest
