// The web widget of the GIS view: hosts the GIS page, carries the script bridge both ways
// and turns drops into items at the page's longitude and latitude.
#pragma once

#include "znelectronicmappage_global.h"

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <utility>
#include <vector>

class EMapTreeNode;
class GisBridge;
class GisMapView;
class GisTileScheme;
class GisUrlInterceptor;
class GisWebPage;
class QMimeData;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

class ZNEMAPPAGE_EXPORT MyWebView : public QWebEngineView
{
    Q_OBJECT

public:
    // parent: the GIS view served; also the Qt parent. Must not be null.
    explicit MyWebView(GisMapView* parent);
    ~MyWebView() override;

    // Loads url anew (an empty url shows nothing). Drops in progress for an earlier load
    // are abandoned. Each load goes to its own address (url with a query item "load" that
    // counts the loads); pageLoaded reports the latest load only.
    void loadPage(const QUrl& url);

    // Puts a map's items, GUID, centre and zoom into the page in one evaluation; nothing
    // for null. itemsShown() is false until the page has run it. The items go as one data
    // call when the page takes it (takesItemData()), else as one call per item.
    void showMapItems(EMapTreeNode* mapNode);
    // Adds one item's marker; nothing for null.
    void addItem(EMapTreeNode* node);
    // Writes the item's position and shows the owner's whole map again.
    void moveItem(EMapTreeNode* node, double lng, double lat);
    // Evaluates one call text in the page; its result, if any, goes to resultHandler.
    void callScript(const QString& call,
                    const std::function<void(const QVariant&)>& resultHandler = {});

    // Continues a drop of mime at pos (widget pixels) as the drop handler does: asks the
    // page for longitude and latitude, then builds the item unless the shown map changed
    // meanwhile; dropFinished reports the outcome. mime is copied.
    void dropMimeAt(const QMimeData* mime, const QPoint& pos, bool fromThisProcess);

    // Whether the page loaded last takes the item batch as data (GisItemData) rather than
    // one call per item; asked right after its load, false until it answers. A map shown
    // before the answer is sent when it comes.
    bool takesItemData() const { return _takesItemData; }
    // True once the page has run the latest showMapItems.
    bool itemsShown() const { return _itemsShown; }

    // The marker icon of an item kind: the skin's "EMap/hot-region.png" for kind 4,
    // "EMap/channel.png" for every other kind.
    static QString iconPath(int kind);
    // A name as the page shows it: whole up to s_labelLimit characters, else its first ones
    // and "…", so that a name of any length costs the page no more than that.
    static QString labelText(const QString& name);
    static constexpr qsizetype s_labelLimit = 200;
    // The first base-map source's URL: the tile scheme's for an MBTiles file, the configured
    // URL template or WMS address, or empty (vector base map only). GisTileSources::
    // configured(), read when the widget is created; a source that cannot be used is reported
    // as a warning, left out and named in the page's note.
    QString tileUrl() const { return _tileUrl; }

    GisWebPage* gisPage() const { return _page; }
    GisBridge* bridge() const { return _bridge; }

private slots:
    void onEMapTreeNodeDataEdited(EMapTreeNode* node, int role);
    void onEMapTreeNodeDisplayNameChanged(EMapTreeNode* target, const QString& name);
    void onEMapTreeNodeCenterAndZoomChanged(EMapTreeNode* target, const QPointF& pos, int zoom);
    void onPageLoadingChanged(const QWebEngineLoadingInfo& info);

signals:
    // The latest loadPage() has finished: ok is whether the page loaded. Reports of an
    // earlier load that finish later are not passed on.
    void pageLoaded(bool ok);
    // Every call text, in the order sent (one showMapItems sends several in one evaluation).
    void scriptCalled(const QString& call);
    // The page has run showMapItems.
    void itemsShownChanged(bool shown);
    // showMapItems has sent the items of mapNode; the page runs them meanwhile, and
    // itemsShownChanged(true) follows when it has.
    void itemsSent(EMapTreeNode* mapNode);
    // A drop has been dealt with; code is a DropItemResult::Code (DropNothing also when the
    // shown map changed while the page converted the position).
    void dropFinished(int code);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The icons are read once per batch.
    QString _addItemCall(EMapTreeNode* node, const QString& channelIcon, const QString& regionIcon);
    static QString _iconIn(const QString& images, int kind);
    // Calls gathered into one script, each in its own try block; calls holds where each
    // call's text lies in script.
    struct ScriptBatch
    {
        explicit ScriptBatch(qsizetype expectedSize);
        void open();
        void close();
        void add(const QString& call);

        QString script;
        std::vector<std::pair<qsizetype, qsizetype>> calls;
    };
    static void _appendAddItemCall(QString& out, EMapTreeNode* node, const QString& channelIcon,
                                   const QString& regionIcon);
    void _runBatch(const ScriptBatch& batch, const std::function<void()>& done);
    bool _filterDragEvent(QEvent* event);
    // Follows the centre and zoom of mapNode only (none for null).
    void _followCentreOf(EMapTreeNode* mapNode);
    void _handleDrop(QDropEvent* event);

    GisMapView* _ownerView;
    bool _itemsShown = false;
    bool _takesItemData = false;
    // The loaded page has not answered yet which features it has; the map shown meanwhile
    // (a QPointer: it may be deleted before the answer) is sent once it has.
    bool _askingFeatures = false;
    QPointer<EMapTreeNode> _waitingMap;
    bool _destroying = false;
    quint64 _showSerial = 0;
    quint64 _loadSerial = 0;
    QString _tileUrl;
    // The address of the latest load; empty when it showed nothing.
    QUrl _loadUrl;
    // The map whose centre and zoom changes are passed to the page; a QPointer, because the
    // node may be deleted while it is followed.
    QPointer<EMapTreeNode> _centreSource;
    QWebEngineProfile* _profile = nullptr;
    GisWebPage* _page = nullptr;
    QWebChannel* _channel = nullptr;
    GisBridge* _bridge = nullptr;
    GisUrlInterceptor* _interceptor = nullptr;
    GisTileScheme* _tiles = nullptr;
};
