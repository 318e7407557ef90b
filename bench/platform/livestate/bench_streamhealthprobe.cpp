// The stream-health probe over 100,000 channels: the heap that a round costs per channel,
// with the live state holding every verdict.
#include <benchsupport.h>

#include <channellivestate.h>
#include <streamhealthprobe.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>

namespace {

// A loopback port that nothing listens on: every probe is refused at once, so the round
// measures the probe's own costs rather than a server's.
int closedPort()
{
    QTcpServer server;
    // Called without a port, listen() lets the system choose a free one. The socket closes when
    // server leaves scope, after the number has been read, so the returned port is left without a
    // listener.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

void BM_ProbeRound(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const int port = closedPort();
    QStringList ids;
    ids.reserve(channels);
    for (int i = 0; i < channels; ++i)
        ids.append(QStringLiteral("cam-%1").arg(i));
    double peakPerChannel = 0;
    double retainedPerChannel = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelLiveState live;
        live.setKnownChannels(ids);
        // Read after setKnownChannels(), so the known set stays out of both figures, while the
        // targets, the probe and the verdicts that follow count in them.
        const std::size_t before = BenchSupport::heapInUse();
        std::size_t peak = before;
        {
            // The targets, the probe and the loop live in this inner scope and are destroyed
            // before live, which the probe was given a pointer to.
            QVector<StreamHealthProbe::Target> targets;
            targets.reserve(channels);
            for (int i = 0; i < channels; ++i)
                targets.append(
                    {ids.at(i), QStringLiteral("rtsp://127.0.0.1:%1/stream/%2").arg(port).arg(i)});
            StreamHealthProbe probe(&live);
            probe.setConfig({3600000, 5000, 256});
            probe.setTargets(targets);
            // clear() alone would keep the vector's capacity, and that buffer would be counted
            // against the probe. squeeze() gives it back.
            targets.clear();
            targets.squeeze();
            int seen = 0;
            QObject::connect(&probe, &StreamHealthProbe::probed, &probe, [&]() {
                // The heap is sampled at every 1,000th verdict, so a round of 100,000 channels
                // takes 100 samples here and one more after the loop.
                if (++seen % 1000 == 0)
                    peak = std::max(peak, BenchSupport::heapInUse());
            });
            QEventLoop loop;
            QObject::connect(&probe, &StreamHealthProbe::roundFinished, &loop, &QEventLoop::quit);
            // The clock runs from start() until roundFinished ends the loop. Building the ids, the
            // targets and the probe stays outside it.
            state.ResumeTiming();
            probe.start();
            loop.exec();
            state.PauseTiming();
            // Two counts must agree with the channel count: the signals received and the channels
            // that the live state holds as offline.
            if (seen != channels || live.summarize(ids).offline != channels)
                state.SkipWithError("not every channel was probed");
            // The live state's batched signal goes out before the probe is measured.
            QCoreApplication::processEvents();
            peak = std::max(peak, BenchSupport::heapInUse());
            retainedPerChannel = double(BenchSupport::heapInUse() - before) / channels;
        }
        peakPerChannel = double(peak - before) / channels;
        state.ResumeTiming();
    }
    state.counters["peak bytes per channel"] = peakPerChannel;
    state.counters["retained bytes per channel"] = retainedPerChannel;
    state.SetItemsProcessed(state.iterations() * channels);
}

} // namespace

BENCHMARK(BM_ProbeRound)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// At 100,000 channels, 1,024 bytes for each comes to 102,400,000 bytes in total.
ZN_BENCH_COUNTER_LIMIT("BM_ProbeRound/100000", "peak bytes per channel", 1024,
                       "stream probe, 100,000 channels: peak heap per channel during a round",
                       "none: heap in use at the round's peak less before the targets were "
                       "given (the live state's known set made before), over the channel count; "
                       "includes the targets, the probes under way and the verdicts held");
ZN_BENCH_COUNTER_LIMIT("BM_ProbeRound/100000", "retained bytes per channel", 1024,
                       "stream probe, 100,000 channels: heap per channel after a round",
                       "none: heap in use after the round, probe and verdicts alive, less before "
                       "the targets were given, over the channel count");
ZN_BENCH_TIME_FIGURE("BM_ProbeRound/100000",
                     "stream probe, 100,000 refused addresses, one round at 256 at a time",
                     "none, reported only: from start() to roundFinished on loopback");
