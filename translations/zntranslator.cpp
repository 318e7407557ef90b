// Installs the page's and Qt's own translations for one locale while it lives.
#include "zntranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

ZnTranslator::ZnTranslator(const QLocale& locale)
{
    // A locale without a catalogue of its own gets the English one: the source texts are the
    // keys every catalogue shares, and the English catalogue words the clumsy ones better.
    if (_pageTranslator.load(locale, QStringLiteral("emap"), QStringLiteral("_"),
                             translationsDir()) ||
        _pageTranslator.load(QStringLiteral("emap_en"), translationsDir()))
        _pageInstalled = QCoreApplication::installTranslator(&_pageTranslator);
    if (_qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        _qtInstalled = QCoreApplication::installTranslator(&_qtTranslator);
}

ZnTranslator::~ZnTranslator()
{
    if (_qtInstalled)
        QCoreApplication::removeTranslator(&_qtTranslator);
    if (_pageInstalled)
        QCoreApplication::removeTranslator(&_pageTranslator);
}

bool ZnTranslator::hasPageTranslation() const
{
    return _pageInstalled;
}

bool ZnTranslator::hasQtTranslation() const
{
    return _qtInstalled;
}

QString ZnTranslator::translationsDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
}
