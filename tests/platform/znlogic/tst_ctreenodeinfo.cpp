// Device-tree nodes: channel parameters and the registry that vouches for an address.
#include <ctreenodeinfo.h>

#include <QTest>

#include <memory>

class tst_CTreeNodeInfo : public QObject
{
    Q_OBJECT

private slots:
    void channelAndOthers();
    void registryFollowsLifetime();
};

void tst_CTreeNodeInfo::channelAndOthers()
{
    // Value initialization zeroes the struct, so the fields not set here hold no stray bytes when
    // the node reads them.
    __tagPzChannelParam param{};
    Pz::setFieldText(param.szChannelId, QStringLiteral("cam-1"));
    Pz::setFieldText(param.szChannelName, QStringLiteral("Gate"));
    CTreeNodeInfo channel(param);
    QCOMPARE(channel.GetTreeNodeType(), TREE_NODE_CHANNEL);
    QVERIFY(channel.GetChannelParam());
    QCOMPARE(Pz::fieldText(channel.GetChannelParam()->szChannelId), QStringLiteral("cam-1"));
    QCOMPARE(channel.name(), QStringLiteral("Gate"));

    CTreeNodeInfo device(TREE_NODE_DEVICE, QStringLiteral("NVR 1"));
    QCOMPARE(device.GetTreeNodeType(), TREE_NODE_DEVICE);
    QVERIFY(!device.GetChannelParam());
}

void tst_CTreeNodeInfo::registryFollowsLifetime()
{
    auto node = std::make_unique<CTreeNodeInfo>(TREE_NODE_GROUP, QStringLiteral("Site"));
    // Kept as a number because the last check asks for it after the node is gone, when the pointer
    // itself must no longer be used.
    const auto address = reinterpret_cast<quintptr>(node.get());
    QVERIFY(CTreeNodeInfo::isLive(address));
    QCOMPARE(CTreeNodeInfo::fromAddress(address), node.get());
    QVERIFY(!CTreeNodeInfo::isLive(0));
    // The lookup takes exact addresses only: one byte into a live node is already a miss.
    QVERIFY(!CTreeNodeInfo::isLive(address + 1));
    int notANode = 0;
    // An address that belongs to some other object gives null instead of a node cast from it.
    QVERIFY(!CTreeNodeInfo::fromAddress(reinterpret_cast<quintptr>(&notANode)));
    node.reset();
    QVERIFY(!CTreeNodeInfo::isLive(address));
}

QTEST_APPLESS_MAIN(tst_CTreeNodeInfo)
#include "tst_ctreenodeinfo.moc"
