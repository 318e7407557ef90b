// The live-state store: how sources combine, what is dropped, how changes are batched, and the
// life of an alarm.
#include <channellivestate.h>

#include <QSignalSpy>
#include <QTest>

using ZnLive::State;

// Lets State travel inside a QVariant, which the test table's column and QFETCH rely on.
Q_DECLARE_METATYPE(State)

namespace {
// One setState call of a table row. A row holds them in a vector, so the order of reports is part
// of the case.
struct SourceReport
{
    const char* source;
    State state;
};

// A Qt message handler is a plain function without a context argument, so its counter and the
// handler it replaced live at file scope.
int s_warnings = 0;
QtMessageHandler s_previousHandler = nullptr;
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Comparing through QByteArray compares the text of the category, not the pointer. Matching
    // warnings are counted and swallowed, and other messages go on to the previous handler.
    if (type == QtWarningMsg && QByteArray(context.category) == "zn.livestate")
        ++s_warnings;
    else if (s_previousHandler)
        s_previousHandler(type, context, text);
}

// The age sets the alarm's place in time order: 60 is older than 10, and 0 is the newest.
ChannelAlarm makeAlarm(const QString& id, const QString& channel, int secondsAgo)
{
    ChannelAlarm alarm;
    alarm.id = id;
    alarm.channelId = channel;
    alarm.type = QStringLiteral("motion");
    alarm.text = QStringLiteral("Motion at ") + channel;
    alarm.time = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    return alarm;
}
} // namespace

// Each test builds its own store, so no channels, reports or alarms carry over from one to the
// next.
class tst_ChannelLiveState : public QObject
{
    Q_OBJECT

private slots:
    void sourcesCombine_data();
    void sourcesCombine();
    void forgottenSourceNoLongerCounts();
    void unknownChannelsAreDroppedCountedAndLoggedOnce();
    void changesAreBatched();
    void alarmLife();
    void alarmLimitDropsOldestAcknowledgedFirst();
    void summaryRollsUp();
};

void tst_ChannelLiveState::sourcesCombine_data()
{
    QTest::addColumn<QVector<SourceReport>>("reports");
    QTest::addColumn<State>("expected");
    QTest::newRow("nothing") << QVector<SourceReport>{} << State::Unknown;
    QTest::newRow("one online") << QVector<SourceReport>{{"probe", State::Online}} << State::Online;
    QTest::newRow("online beats unknown")
        << QVector<SourceReport>{{"mqtt", State::Unknown}, {"probe", State::Online}}
        << State::Online;
    QTest::newRow("offline beats online")
        << QVector<SourceReport>{{"probe", State::Online}, {"mqtt", State::Offline}}
        << State::Offline;
    QTest::newRow("a source's later report replaces its earlier")
        << QVector<SourceReport>{{"probe", State::Offline}, {"probe", State::Online}}
        << State::Online;
}

void tst_ChannelLiveState::sourcesCombine()
{
    QFETCH(QVector<SourceReport>, reports);
    QFETCH(State, expected);
    ChannelLiveState live;
    // Channels must be made known first, because setState refuses a report for an unknown one and
    // the check in the loop would fail.
    live.setKnownChannels({"c1"});
    for (const SourceReport& report : reports)
        QVERIFY(live.setState(report.source, "c1", report.state, "why"));
    QCOMPARE(live.status("c1").state, expected);
}

void tst_ChannelLiveState::forgottenSourceNoLongerCounts()
{
    ChannelLiveState live;
    live.setKnownChannels({"c1", "c2"});
    QSignalSpy changed(&live, &ChannelLiveState::channelsChanged);
    // A start time well in the past can be told apart from the moment of the repeated report,
    // which passes no time of its own.
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-100);
    live.setState("mqtt", "c1", State::Offline, "cable", since);
    live.setState("mqtt", "c2", State::Online);
    live.setState("probe", "c2", State::Online);
    // The same state again keeps when it began.
    live.setState("mqtt", "c1", State::Offline, "cable");
    QCOMPARE(live.status("c1").since, since);
    QCOMPARE(live.status("c1").reason, QStringLiteral("cable"));
    // The setup's batch has to arrive and be cleared first. Otherwise the first recorded signal
    // would be the one from the setup, which concerns c2 as well.
    QVERIFY(changed.wait());
    changed.clear();

    live.forgetSource("mqtt");
    QCOMPARE(live.status("c1").state, State::Unknown);
    QCOMPARE(live.status("c2").state, State::Online); // the probe still sees it
    QVERIFY(changed.wait());
    // Only c1 is listed: it went from Offline to Unknown, while c2 stayed Online through the probe
    // and so did not change.
    QCOMPARE(changed.first().first().value<QSet<QString>>(), QSet<QString>{"c1"});
}

void tst_ChannelLiveState::unknownChannelsAreDroppedCountedAndLoggedOnce()
{
    ChannelLiveState live;
    live.setKnownChannels({"c1"});
    s_warnings = 0;
    s_previousHandler = qInstallMessageHandler(countWarnings);
    // The ids are bare numbers, so none of them can match the known "c1".
    for (int i = 0; i < 100000; ++i)
        QVERIFY(!live.setState("mqtt", QString::number(i), State::Offline));
    QVERIFY(!live.raiseAlarm(makeAlarm("a1", "nope", 0)));
    // The channel is known here, so it is the empty alarm id that gets this one refused.
    QVERIFY(!live.raiseAlarm(makeAlarm("", "c1", 0)));
    qInstallMessageHandler(s_previousHandler);
    // 100000 state reports plus the two refused alarms.
    QCOMPARE(live.droppedCount(), quint64(100002));
    QCOMPARE(s_warnings, 1); // the first drop is logged, the rest wait for the next minute
    // "5" was among the refused ids, so this shows that its Offline report left nothing behind.
    QCOMPARE(live.status("5").state, State::Unknown);
    QCOMPARE(live.activeAlarmCount(), 0);

    // A channel that leaves the known set takes its reports and alarms along.
    live.setState("probe", "c1", State::Offline);
    live.raiseAlarm(makeAlarm("a2", "c1", 0));
    live.setKnownChannels({"c9"});
    QCOMPARE(live.status("c1").state, State::Unknown);
    QCOMPARE(live.activeAlarmCount(), 0);
}

void tst_ChannelLiveState::changesAreBatched()
{
    ChannelLiveState live;
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids.append(QStringLiteral("c%1").arg(i));
    live.setKnownChannels(ids);
    QSignalSpy changed(&live, &ChannelLiveState::channelsChanged);
    // The rounds report Online, Offline, Online, so every channel ends Online and the Offline
    // report for c1 after the loop is a real change.
    for (int round = 0; round < 3; ++round)
        for (const QString& id : ids)
            live.setState("probe", id, round % 2 ? State::Offline : State::Online);
    live.setState("probe", "c1", State::Offline, "late reason");
    QCOMPARE(changed.count(), 0); // nothing is emitted inside the burst
    // The wait runs the event loop, which is what lets the pending batch go out. The 3001 reports
    // arrive as one signal naming each of the 1000 channels once.
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<QSet<QString>>().size(), 1000);
    QCOMPARE(live.status("c1").reason, QStringLiteral("late reason"));

    // A report that changes nothing emits nothing.
    live.setState("probe", "c1", State::Offline, "late reason");
    // wait returns false on timeout. The 50 ms must stay longer than the store's batching delay,
    // or this would pass without proving anything.
    QVERIFY(!changed.wait(50));
}

void tst_ChannelLiveState::alarmLife()
{
    ChannelLiveState live;
    live.setKnownChannels({"c1", "c2"});
    QSignalSpy raised(&live, &ChannelLiveState::alarmRaised);
    QSignalSpy acknowledged(&live, &ChannelLiveState::alarmAcknowledged);

    QVERIFY(live.raiseAlarm(makeAlarm("old", "c1", 60)));
    QVERIFY(live.raiseAlarm(makeAlarm("new", "c2", 10)));
    QVERIFY(live.raiseAlarm(makeAlarm("newest", "c1", 0)));
    QCOMPARE(raised.count(), 3);

    QVERIFY(live.acknowledge("newest", "operator 1"));
    QVERIFY(!live.acknowledge("newest", "operator 2")); // said once, not passed on twice
    QVERIFY(!live.acknowledge("missing"));
    QCOMPARE(acknowledged.count(), 1);
    QCOMPARE(acknowledged.first().first().value<ChannelAlarm>().acknowledgedBy,
             QStringLiteral("operator 1"));

    // An update of the same alarm (the bus repeats it) keeps the acknowledgement and raises
    // nothing new.
    ChannelAlarm repeated = makeAlarm("newest", "c1", 0);
    // The changed text shows that the repeat is merged into the stored alarm and not simply
    // ignored.
    repeated.text = QStringLiteral("updated");
    QVERIFY(live.raiseAlarm(repeated));
    QCOMPARE(raised.count(), 3);
    QVERIFY(live.alarm("newest").acknowledged);
    QCOMPARE(live.alarm("newest").text, QStringLiteral("updated"));

    QStringList order;
    for (const ChannelAlarm& alarm : live.activeAlarms())
        order.append(alarm.id);
    // "newest" sinks to the end despite its time because it is acknowledged. The other two follow
    // by age, 10 seconds before 60.
    QCOMPARE(order, (QStringList{"new", "old", "newest"})); // unacknowledged first, newest first
    QCOMPARE(live.alarms("c1").size(), 2);
    // The list for one channel goes by time here: "newest" comes first although it is acknowledged
    // and "old" is not.
    QCOMPARE(live.alarms("c1").first().id, QStringLiteral("newest"));

    QVERIFY(live.endAlarm("old"));
    QVERIFY(!live.endAlarm("old"));
    QCOMPARE(live.alarms("c1").size(), 1);
    // Looking up an ended alarm gives one with an empty id, which is how a caller can tell that it
    // is gone.
    QCOMPARE(live.alarm("old").id, QString());
}

void tst_ChannelLiveState::alarmLimitDropsOldestAcknowledgedFirst()
{
    ChannelLiveState live;
    live.setKnownChannels({"c1"});
    live.setMaxActiveAlarms(3);
    live.raiseAlarm(makeAlarm("a", "c1", 50));
    live.raiseAlarm(makeAlarm("b", "c1", 40));
    live.raiseAlarm(makeAlarm("c", "c1", 30));
    // b is neither the oldest nor the newest, so its removal below can only come from being
    // acknowledged.
    live.acknowledge("b");
    live.raiseAlarm(makeAlarm("d", "c1", 20)); // drops b, the only acknowledged one
    live.raiseAlarm(makeAlarm("e", "c1", 10)); // drops a, the oldest
    QStringList left;
    for (const ChannelAlarm& alarm : live.alarms("c1"))
        left.append(alarm.id);
    QCOMPARE(left, (QStringList{"e", "d", "c"}));
    // Alarms pushed out by the limit, here b and a, add to the same counter as refused reports.
    QCOMPARE(live.droppedCount(), quint64(2));

    // A flood of alarms stays within the limit.
    for (int i = 0; i < 20000; ++i)
        live.raiseAlarm(makeAlarm(QString::number(i), "c1", 0));
    QCOMPARE(live.activeAlarmCount(), 3);
}

void tst_ChannelLiveState::summaryRollsUp()
{
    ChannelLiveState live;
    live.setKnownChannels({"c1", "c2", "c3"});
    live.setState("probe", "c1", State::Online);
    live.setState("probe", "c2", State::Offline, "no answer");
    ChannelAlarm critical = makeAlarm("x", "c1", 0);
    critical.severity = ZnLive::Severity::Critical;
    live.raiseAlarm(critical);
    live.raiseAlarm(makeAlarm("y", "c3", 0));
    // Acknowledging does not end an alarm: y still counts as active below, giving 2 active but
    // only 1 unacknowledged.
    live.acknowledge("y");

    const ChannelLiveState::Summary all = live.summarize({"c1", "c2", "c3"});
    QCOMPARE(all.channels, 3);
    // c1 is Online, c2 Offline and c3 has no report, so Offline ranks as worse than Unknown.
    QCOMPARE(all.worst, State::Offline);
    QCOMPARE(all.offline, 1);
    QCOMPARE(all.activeAlarms, 2);
    QCOMPARE(all.unacknowledgedAlarms, 1);
    QCOMPARE(all.worstSeverity, ZnLive::Severity::Critical);
    // c3 has had an alarm but no state report. Alarms do not feed into the state.
    QCOMPARE(live.summarize({"c3"}).worst, State::Unknown);
    // An empty selection sums up as Online, unlike a channel without reports, which is Unknown.
    QCOMPARE(live.summarize({}).worst, State::Online);

    QVERIFY(live.seriousness("c1") > live.seriousness("c2")); // an alarm outranks offline
    // c3 has an alarm too, but an acknowledged one, and that does not lift it above an offline
    // channel.
    QVERIFY(live.seriousness("c2") > live.seriousness("c3"));
}

// Creates a QCoreApplication, so the signal spies have an event loop to wait on without needing a
// display.
QTEST_GUILESS_MAIN(tst_ChannelLiveState)
#include "tst_channellivestate.moc"
