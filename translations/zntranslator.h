// Installs the page's and Qt's own translations for one locale while it lives.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

class ZnTranslator
{
public:
    // Loads "emap_<locale>.qm" from the translations folder beside the executable, or
    // "emap_en.qm" for a locale without a catalogue of its own, and Qt's "qtbase_<locale>.qm"
    // when installed.
    explicit ZnTranslator(const QLocale& locale);
    ~ZnTranslator();

    ZnTranslator(const ZnTranslator&) = delete;
    ZnTranslator& operator=(const ZnTranslator&) = delete;

    bool hasPageTranslation() const;
    bool hasQtTranslation() const;

    static QString translationsDir();

private:
    QTranslator _pageTranslator;
    QTranslator _qtTranslator;
    bool _pageInstalled = false;
    bool _qtInstalled = false;
};
