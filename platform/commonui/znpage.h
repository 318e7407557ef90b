// Base of the client's pages: a frame that is also a page element of the client.
#pragma once

#include "zncommonui_global.h"

#include <iclientuielement.h>
#include <zntypes.h>

#include <QFrame>

// A page that the client shows as one of its tabs. Subclasses describe their tab through
// pageData() and receive the client's lifecycle calls through IClientUiElement.
class ZNCOMMONUI_EXPORT ZnPage : public QFrame, public IClientUiElement
{
    Q_OBJECT

public:
    explicit ZnPage(QWidget* parent = nullptr);
    ~ZnPage() override;

    // How the client presents the page in its tab strip. The base returns a
    // default-constructed record: no title, no icon, not closable, detachable.
    virtual ZN::_PageData pageData();
};
