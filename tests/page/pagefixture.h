// A page hosted as the client hosts it: a sample map tree in a temporary database, and a sink
// that records every notification and delivers it to the page at once.
#pragma once

#include <emaptree.h>
#include <emaptreenode.h>
#include <paramsmgr.h>
#include <pzrecords.h>
#include <testsupport.h>
#include <znelectronicmappage.h>
#include <znvideotreeview.h>

#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>

class PageFixture : public IClientNotifySink
{
public:
    // database: where the tree is kept; empty, an SQLite file in dir.
    explicit PageFixture(const QString& database = QString())
    {
        znParamsMgr()->setOverride(QStringLiteral("database/path"),
                                   database.isEmpty() ? dir.databasePath() : database);
        znParamsMgr()->setOverride(QStringLiteral("database/busyTimeoutMs"), 50);
        EMapTree* tree = znEMapTree();
        tree->create();
        hq = addMap(nullptr, QStringLiteral("Headquarters"), PZ_EMAP_CUSTOMIZED);
        floor = addMap(hq, QStringLiteral("Floor 1"), PZ_EMAP_CUSTOMIZED);
        campus = addMap(nullptr, QStringLiteral("Campus"), PZ_EMAP_GIS);
        __tagPzEMapItemParam item{};
        item.nItemType = PZ_EMAP_ITEM_CHANNEL;
        Pz::setFieldText(item.szChannelId, QStringLiteral("cam-1"));
        Pz::setFieldText(item.szName, QStringLiteral("Gate"));
        camera = tree->createNode(item);
        tree->addNewNodeTo(hq, camera);
        tree->saveToDatabase();

        _previous = IClientUiElement::setNotifySink(this);
        page = std::make_unique<ZnElectronicMapPage>();
        // The channel tree reads the channel list from the same file on a thread of its own;
        // a test that locks, changes or dumps the file meanwhile would meet that connection.
        channelsRead = QTest::qWaitFor(
            [this]() {
                const auto views = page->findChildren<ZnVideoTreeView*>();
                return std::none_of(views.begin(), views.end(),
                                    [](const ZnVideoTreeView* view) { return view->isLoading(); });
            },
            30000);
        // The page loaded the tree again: find the nodes anew.
        hq = tree->findNode(QStringLiteral("Headquarters"), EMapTreeNode::DisplayNameRole, nullptr);
        floor = tree->findNode(QStringLiteral("Floor 1"), EMapTreeNode::DisplayNameRole, nullptr);
        campus = tree->findNode(QStringLiteral("Campus"), EMapTreeNode::DisplayNameRole, nullptr);
        camera = tree->findNode(QStringLiteral("cam-1"), EMapTreeNode::ChannelIdRole, hq);
        page->resize(1200, 800);
    }

    ~PageFixture() override
    {
        page.reset();
        IClientUiElement::setNotifySink(_previous);
        znParamsMgr()->clearOverrides();
    }

    void deliver(IClientUiElement* sender, const ZN::_NOTIFY_PARAM* param) override
    {
        sent.append({sender, param->type, param->data});
        if (param->type == ZN::NOTIFY_TOOLBAR_COMMAND && param->data)
            commands.append(static_cast<const EMapToolBarCommand*>(param->data)->command);
        if (page)
            page->setNotify(param);
    }

    // Delivers a notification as if a page element had sent it.
    void send(ZN::NotifyType type, const void* data)
    {
        const ZN::_NOTIFY_PARAM param{type, data};
        page->setNotify(&param);
    }

    EMapTreeNode* addMap(EMapTreeNode* parent, const QString& name, int kind)
    {
        __tagPzEMapInfo info{};
        info.nMapType = kind;
        Pz::setFieldText(info.szMapName, name);
        EMapTreeNode* node = znEMapTree()->createNode(info);
        znEMapTree()->addNewNodeTo(parent, node);
        return node;
    }

    template <typename T>
    T* child(const char* name) const
    {
        return page->findChild<T*>(QString::fromLatin1(name));
    }

    TestSupport::TempDir dir;
    std::unique_ptr<ZnElectronicMapPage> page;
    // Whether the channel tree finished reading the channel list after the page was built.
    bool channelsRead = false;
    QPointer<EMapTreeNode> hq, floor, campus, camera;
    QList<TestSupport::NotifyRecorder::Entry> sent;
    QList<int> commands;

private:
    IClientNotifySink* _previous = nullptr;
};
