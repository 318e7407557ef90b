// The client's page-element interface: lifecycle, state and notifications of every page part.
#pragma once

#include "commondata_global.h"
#include "zntypes.h"

#include <QPoint>

class IClientUiElement;

// Receives every notification that a page element sends. The host installs one sink for the
// process; tests install their own. Delivery is synchronous: the record and its data are
// valid only during deliver().
class COMMONDATA_EXPORT IClientNotifySink
{
public:
    virtual ~IClientNotifySink() = default;
    virtual void deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) = 0;
};

class COMMONDATA_EXPORT IClientUiElement
{
public:
    IClientUiElement() = default;
    virtual ~IClientUiElement();

    IClientUiElement(const IClientUiElement&) = delete;
    IClientUiElement& operator=(const IClientUiElement&) = delete;

    // Asked before the tab changes; false keeps the current tab. The base agrees.
    virtual bool preSetTab(ZN::TabType tab);
    // Asked before the state changes; false keeps the current state. The base agrees.
    virtual bool preSetState(ZN::StateType state);
    // Stores the tab.
    virtual void setTab(ZN::TabType tab);
    // Stores the state; elements read it back with state().
    virtual void setState(ZN::StateType state);
    // Stores a client-defined display mode.
    virtual void setMode(int mode);
    // Stores tab and state.
    virtual void init(ZN::TabType tab, ZN::StateType state, void* data);
    virtual void unInit(void* data);
    // A notification delivered by the client. The base ignores it.
    virtual void setNotify(const ZN::_NOTIFY_PARAM* param);
    // A client event (key, shortcut) with client-defined data. The base ignores it.
    virtual void setEvent(int event, void* data);
    // The operator's rights as a client-defined bit mask.
    virtual void rightControl(quint32 rights);
    // Asked to show the element's context menu at a global position. The base has none.
    virtual void menu(const QPoint& globalPos);
    // Asked to restore the element's default look after the client's layout changed.
    virtual void restore();

    ZN::StateType state() const { return _state; }
    ZN::TabType tab() const { return _tab; }
    int mode() const { return _mode; }
    quint32 rights() const { return _rights; }

    // Sends a notification through the installed sink, before returning. Without a sink
    // nothing happens.
    void notify(const ZN::_NOTIFY_PARAM* param);
    void notify(ZN::NotifyType type, const void* data);

    // Installs the process-wide sink (null removes it) and returns the previous one.
    // The sink is not owned.
    static IClientNotifySink* setNotifySink(IClientNotifySink* sink);
    static IClientNotifySink* notifySink();

private:
    ZN::StateType _state = ZN::STATE_PREVIEW;
    ZN::TabType _tab = ZN::TAB_NONE;
    int _mode = 0;
    quint32 _rights = 0xFFFFFFFFu;
};
