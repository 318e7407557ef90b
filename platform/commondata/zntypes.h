// The client's shared enumerations and records: states, tabs, notifications, page description.
#pragma once

#include <QPixmap>
#include <QString>
#include <QtGlobal>

namespace ZN {

// Only STATE_EDIT has a meaning of its own: every other value is a preview state.
enum StateType : qint32
{
    STATE_PREVIEW = 0,
    STATE_EDIT = 1,
};

enum TabType : qint32
{
    TAB_NONE = 0,
    TAB_MAIN = 1,
};

// Notification types exchanged between the client and its page elements.
enum NotifyType : qint32
{
    NOTIFY_NONE = 0,
    NOTIFY_TOOLBAR_COMMAND = 7,        // data: const EMapToolBarCommand*
    NOTIFY_EMAP_NODE_CLICKED = 37,     // data: EMapTreeNode*
    NOTIFY_EMAP_PROPERTY_CLEAR = 38,   // data: unused
    NOTIFY_EMAP_NODE_SELECTED = 39,    // data: EMapTreeNode* or null
    NOTIFY_EMAP_NODE_DELETED = 40,     // data: EMapTreeNode* that already left the tree
    NOTIFY_EMAP_OPEN_MAP = 41,         // data: EMapTreeNode*
    NOTIFY_EMAP_CHANNEL_SELECTED = 42, // data: const CTreeNodeInfo*
    NOTIFY_EMAP_RESERVED_43 = 43,
    NOTIFY_EMAP_RESERVED_44 = 44,
    NOTIFY_MENU_TOGGLE = 45, // data: the integer 1 or 0 in place of the pointer
};

// A notification lives only during the call that delivers it.
struct _NOTIFY_PARAM
{
    NotifyType type = NOTIFY_NONE;
    const void* data = nullptr;
};

// How the client presents a page in its tab strip.
struct _PageData
{
    int pageKind = 0;
    QString title;
    QPixmap icon;
    quint32 tabOrder = 0;    // position among the client's tabs, 0 for "after the others"
    quint32 shortcutKey = 0; // a Qt::Key that opens the tab, 0 for none
    quint32 reserved = 0;
    int badgeCount = 0;      // a number shown on the tab, 0 for none
    bool bClosable = false;  // the tab has a close button
    bool bDetachable = true; // the page may be moved into a window of its own
    bool bShowTitle = true;
    bool bShowIcon = true;
    bool bDefaultPage = false; // shown first when the client starts
};

} // namespace ZN

// Command codes of the electronic-map toolbar, carried by NOTIFY_TOOLBAR_COMMAND.
enum EMapToolBarCommandCode : qint32
{
    CmdPreviewEMap = 23,
    CmdSettingEMap = 24,
    CmdDeleteEMap = 25,
    CmdDeleteEMapItem = 26,
};

// Six 32-bit integers: the command code and five that are always 0.
struct EMapToolBarCommand
{
    qint32 command = 0;
    qint32 param1 = 0;
    qint32 param2 = 0;
    qint32 param3 = 0;
    qint32 param4 = 0;
    qint32 param5 = 0;
};
static_assert(sizeof(EMapToolBarCommand) == 24, "six 32-bit integers");
