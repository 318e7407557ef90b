// The committed Simplified Chinese catalogue against what lupdate finds in the sources today.
#include <testsupport.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Runs lupdate over the listed sources and holds its result against the committed Chinese and
// English catalogues. initTestCase fills three hashes through readCatalogue, all keyed by keyOf,
// so the same text is found under the same key in each. Qt Test runs that slot first and skips the
// tests if it fails, so they only read the hashes. The catalogue checks collect offending entries
// as text and compare the joined list with an empty string, so a failure shows the entries
// themselves.
struct Entry
{
    QString translation;
    QString type;
};

// (context, source, disambiguation) -> translation, as a .ts file holds them.
using Catalogue = QHash<QString, Entry>;

QString keyOf(const QString& context, const QString& source, const QString& comment)
{
    // XML 1.0 does not allow U+001F as a character, so no part read from a .ts file holds the
    // separator: "ab" + "c" and "a" + "bc" stay different keys.
    return context + QChar(u'\x1f') + source + QChar(u'\x1f') + comment;
}

QString describeKey(const QString& key)
{
    // split() keeps empty parts, so a key from keyOf gives three parts even without a
    // disambiguation, and at(2) stays in range.
    const QStringList parts = key.split(QChar(u'\x1f'));
    QString text = parts.at(0) + QStringLiteral(": \"") + parts.at(1) + QChar(u'"');
    if (!parts.at(2).isEmpty())
        text += QStringLiteral(" (") + parts.at(2) + QChar(u')');
    return text;
}

// Returns false with *error set if the file can't be opened or parsed; entries read before a parse
// error stay in *catalogue.
bool readCatalogue(const QString& path, Catalogue* catalogue, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context, source, comment;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"context") {
                context.clear();
            } else if (name == u"name") {
                context = xml.readElementText();
            } else if (name == u"message") {
                // Cleared for each message, since one without a comment would otherwise inherit
                // the previous one's and get a wrong key.
                source.clear();
                comment.clear();
                entry = Entry();
            } else if (name == u"source") {
                source = xml.readElementText();
            } else if (name == u"comment") {
                comment = xml.readElementText();
            } else if (name == u"translation") {
                // The attribute has to be read first: readElementText() moves the reader on to the
                // closing tag. A finished translation has no type, so an empty string here means
                // finished.
                entry.type = xml.attributes().value(QLatin1String("type")).toString();
                entry.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            // Stored at the closing tag, when all parts of the key are known. A repeated key
            // replaces the earlier entry.
            catalogue->insert(keyOf(context, source, comment), entry);
        }
    }
    // atEnd() also turns true on a parse error, so only this check tells a broken file from a
    // complete one.
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// The %1…%99 markers of a text, in order of their numbers.
QStringList markersOf(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    QStringList markers;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        markers << it.next().captured(0);
    // Sorts as text, so "%10" comes before "%2"; both sides of a comparison are sorted alike, so
    // that does no harm. A translation may move markers but not drop or repeat them: "%1 of %2"
    // matches "%2: %1", not "%1".
    markers.sort();
    return markers;
}

} // namespace

class tst_TranslationCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sourcesNeedNoGuessedContext();
    void everySourceTextIsTranslated();
    void translationsKeepTheirPlaceholders_data();
    void translationsKeepTheirPlaceholders();
    void englishWordingIsForTextsInTheSources();

private:
    TestSupport::TempDir _dir;
    QByteArray _lupdateWarnings;
    Catalogue _extracted;
    Catalogue _committed;
    // The English catalogue rewords some texts only; the others stay as the sources say.
    Catalogue _english;
};

void tst_TranslationCatalogue::initTestCase()
{
    QVERIFY(_dir.isValid());
    const QString extracted = _dir.filePath(QStringLiteral("extracted_zh_CN.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(ZN_LUPDATE),
                  {QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("@") + QStringLiteral(ZN_TRANSLATION_SOURCES_LIST),
                   QStringLiteral("-ts"), extracted});
    // Also false when lupdate could not be started; the limit is two minutes.
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lupdate.exitCode(), 0);
    _lupdateWarnings = lupdate.readAllStandardError();

    QString error;
    QVERIFY2(readCatalogue(extracted, &_extracted, &error), qPrintable(error));
    QVERIFY2(readCatalogue(QStringLiteral(ZN_TS_ZH_CN), &_committed, &error), qPrintable(error));
    QVERIFY2(readCatalogue(QStringLiteral(ZN_TS_EN), &_english, &error), qPrintable(error));
    // A wrong source list would make every later check pass on nothing.
    QVERIFY(_extracted.contains(
        keyOf(QStringLiteral("ZnElectronicMapPage"), QStringLiteral("Electronic Map"), {})));
}

void tst_TranslationCatalogue::sourcesNeedNoGuessedContext()
{
    // lupdate warns where the context it files a text under may not be the one tr() uses at
    // run time (a tr() outside a class, a class without Q_OBJECT): such texts stay English.
    QCOMPARE(QString::fromLocal8Bit(_lupdateWarnings), QString());
}

void tst_TranslationCatalogue::everySourceTextIsTranslated()
{
    QStringList untranslated;
    for (auto it = _extracted.cbegin(); it != _extracted.cend(); ++it) {
        const auto committed = _committed.constFind(it.key());
        // Missing, marked with a type such as "unfinished", or blank: each counts as untranslated.
        // Committed entries that the sources no longer have are not looked at here.
        if (committed == _committed.cend() || !committed->type.isEmpty() ||
            committed->translation.trimmed().isEmpty())
            untranslated << describeKey(it.key());
    }
    // QHash has no fixed order, so sorting keeps the failure text the same from run to run.
    untranslated.sort();
    QCOMPARE(untranslated.join(QLatin1Char('\n')), QString());
}

void tst_TranslationCatalogue::translationsKeepTheirPlaceholders_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("zh_CN") << false;
    QTest::newRow("en") << true;
}

void tst_TranslationCatalogue::translationsKeepTheirPlaceholders()
{
    QFETCH(bool, english);
    const Catalogue& catalogue = english ? _english : _committed;
    QStringList broken;
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
        // Section 1 of the key is the source text, between the context and the disambiguation.
        const QString source = it.key().section(QChar(u'\x1f'), 1, 1);
        if (it->type.isEmpty() && markersOf(source) != markersOf(it->translation))
            broken << describeKey(it.key()) + QStringLiteral(" -> ") + it->translation;
    }
    broken.sort();
    QCOMPARE(broken.join(QLatin1Char('\n')), QString());
}

void tst_TranslationCatalogue::englishWordingIsForTextsInTheSources()
{
    // A reworded text whose source changed would silently fall back to the old wording.
    QVERIFY(!_english.isEmpty());
    QStringList stale;
    for (auto it = _english.cbegin(); it != _english.cend(); ++it) {
        // Entries with a type are left out, so an unfinished or obsolete one does not count as
        // stale.
        if (it->type.isEmpty() && !_extracted.contains(it.key()))
            stale << describeKey(it.key());
    }
    stale.sort();
    QCOMPARE(stale.join(QLatin1Char('\n')), QString());
}

// No widgets are made here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_TranslationCatalogue)
#include "tst_translationcatalogue.moc"
