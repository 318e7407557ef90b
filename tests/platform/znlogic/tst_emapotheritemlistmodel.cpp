// The "Others" list: its one hot-region row and the drag payload the map reads on a drop.
#include <emapotheritemlistmodel.h>
#include <emaptreenode.h>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPixmap>
#include <QStringListModel>
#include <QTest>

#include <memory>

// Three tests pin down the one-row model, and each builds its own EMapOtherItemListModel so no
// state passes between them. The first checks the row's text, icon, flags and kind, the second
// reads the drag payload back as bytes and as a number, and the third asks for a payload with no
// usable index, once per data row, and expects a null pointer.
class tst_EMapOtherItemListModel : public QObject
{
    Q_OBJECT

private slots:
    void oneDraggableHotRegion();
    void dragPayloadNamesTheKind();
    void noPayloadWithoutTheRow_data();
    void noPayloadWithoutTheRow();
};

void tst_EMapOtherItemListModel::oneDraggableHotRegion()
{
    EMapOtherItemListModel model;
    // The tester runs its own consistency checks on the model and reports through QtTest, so a
    // broken index or parent fails here even if no line below looks at it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data().toString(), QStringLiteral("Hot region"));
    QCOMPARE(row.data(Qt::DecorationRole).metaType(), QMetaType::fromType<QPixmap>());
    QCOMPARE(model.flags(row), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    QCOMPARE(model.itemKind(row), int(EMapTreeNode::KindHotRegion));
    QCOMPARE(model.itemKind(QModelIndex()), 0);
    QCOMPARE(model.supportedDragActions(), Qt::CopyAction);
}

void tst_EMapOtherItemListModel::dragPayloadNamesTheKind()
{
    EMapOtherItemListModel model;
    QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("int/itemType")});

    const std::unique_ptr<QMimeData> mime(model.mimeData({model.index(0)}));
    QVERIFY(mime);
    QVERIFY(mime->hasFormat(QStringLiteral("int/itemType")));
    // The kind travels as decimal text, the single byte "4", so renumbering KindHotRegion changes
    // the payload and fails here.
    QCOMPARE(mime->data(QStringLiteral("int/itemType")), QByteArray("4"));
    QCOMPARE(mime->data(QStringLiteral("int/itemType")).toInt(), int(EMapTreeNode::KindHotRegion));
}

void tst_EMapOtherItemListModel::noPayloadWithoutTheRow_data()
{
    QTest::addColumn<QString>("what");

    QTest::newRow("no indexes") << "none";
    QTest::newRow("invalid index") << "invalid";
    QTest::newRow("index of another model") << "foreign";
}

void tst_EMapOtherItemListModel::noPayloadWithoutTheRow()
{
    QFETCH(QString, what);

    EMapOtherItemListModel model;
    // Its row 0 has the same text as the real row, so only the index's model tells the two apart.
    QStringListModel other(QStringList{QStringLiteral("Hot region")});
    QModelIndexList indexes;
    if (what == QLatin1String("invalid"))
        indexes << QModelIndex();
    else if (what == QLatin1String("foreign"))
        indexes << other.index(0);

    const std::unique_ptr<QMimeData> mime(model.mimeData(indexes));
    QVERIFY(!mime);
}

// The row's icon is a QPixmap, which needs the GUI application object that this macro creates.
QTEST_MAIN(tst_EMapOtherItemListModel)
#include "tst_emapotheritemlistmodel.moc"
