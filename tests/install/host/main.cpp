// A host program outside the project: creates the installed electronic-map page the way a
// client does, shows it, and prints what it found. Argument: the skin folder to use.
#include <gistilescheme.h>
#include <iclientuielement.h>
#include <paramsmgr.h>
#include <znelectronicmappage.h>

#include <QApplication>
#include <QFrame>

#include <cstdio>

namespace {

// The page's elements notify through the process-wide sink; a host hands every notification
// back to the page at once.
class PageSink : public IClientNotifySink
{
public:
    explicit PageSink(ZnElectronicMapPage* page) : _page(page) {}

    void deliver(IClientUiElement*, const ZN::_NOTIFY_PARAM* param) override
    {
        _page->setNotify(param);
    }

private:
    ZnElectronicMapPage* _page;
};

} // namespace

int main(int argc, char** argv)
{
    GisTileScheme::registerScheme();
    QApplication app(argc, argv);
    if (argc > 1)
        znParamsMgr()->setOverride(QStringLiteral("skin/path"), QString::fromLocal8Bit(argv[1]));

    bool ok = false;
    {
        ZnElectronicMapPage page;
        PageSink sink(&page);
        IClientNotifySink* previous = IClientUiElement::setNotifySink(&sink);
        page.init(ZN::TAB_MAIN, ZN::STATE_PREVIEW, nullptr);
        page.resize(1024, 768);
        page.show();
        QCoreApplication::processEvents();

        const QFrame* container = page.findChild<QFrame*>(QStringLiteral("mapViewcContainer"));
        const ZN::_PageData data = page.pageData();
        std::printf("container: %s\n", container ? qPrintable(container->objectName()) : "(none)");
        std::printf("visible: %d\n", container && container->isVisible() ? 1 : 0);
        std::printf("title: %s\n", qPrintable(data.title));
        std::printf("icon: %s\n", data.icon.isNull() ? "missing" : "loaded");
        ok = container && container->isVisible() && !data.icon.isNull();

        page.unInit(nullptr);
        IClientUiElement::setNotifySink(previous);
    }
    return ok ? 0 : 1;
}
