// The widths of many map labels at once, shaped on the thread pool's threads and the caller's.
#include "maplabelwidths.h"

#include "mygraphicsitem.h"

#include <QAtomicInt>
#include <QFontMetrics>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// What the caller and the threads helping it share; held by every thread that may still look
// at it, since a thread can start after the caller has returned (and then finds nothing left).
struct Batch
{
    Batch(std::vector<QString> all)
        : texts(std::move(all)), widths(texts.size()),
          blocks(int((texts.size() + MapLabelWidths::BlockSize - 1) / MapLabelWidths::BlockSize))
    {}

    // Measures blocks until none is left to take.
    void work(const QFont& font)
    {
        const QFontMetrics metrics(font);
        for (int b = next.fetchAndAddRelaxed(1); b < blocks; b = next.fetchAndAddRelaxed(1)) {
            const size_t begin = size_t(b) * MapLabelWidths::BlockSize;
            const size_t end = std::min(texts.size(), begin + MapLabelWidths::BlockSize);
            for (size_t i = begin; i < end; ++i)
                widths[i] = MyGraphicsItem::textWidth(metrics, texts[i]);
            if (done.fetchAndAddOrdered(1) + 1 == blocks) {
                const QMutexLocker lock(&mutex);
                finished.wakeAll();
            }
        }
    }

    void waitForAll()
    {
        QMutexLocker lock(&mutex);
        while (done.loadAcquire() < blocks)
            finished.wait(&mutex);
    }

    const std::vector<QString> texts;
    std::vector<int> widths;
    const int blocks;
    QAtomicInt next = 0;
    QAtomicInt done = 0;
    QMutex mutex;
    QWaitCondition finished;
};

// A font equal to font with data of its own. Threads that measured with one font's data would
// take its engines from each other on every label (a font keeps the engines of the thread that
// used it last). A copy gets data of its own when a property changes; setting the property
// back makes it equal again.
QFont ownFont(const QFont& font)
{
    QFont own = font;
    own.setUnderline(!font.underline());
    own.setUnderline(font.underline());
    return own;
}

} // namespace

std::vector<int> MapLabelWidths::measure(const QFont& font, std::vector<QString> texts)
{
    const auto batch = std::make_shared<Batch>(std::move(texts));
    if (batch->texts.size() >= size_t(ParallelFrom)) {
        QThreadPool* pool = QThreadPool::globalInstance();
        // Only threads free now: a task queued behind others would start when all is done.
        for (int helpers = std::min(pool->maxThreadCount(), batch->blocks) - 1; helpers > 0;
             --helpers) {
            if (!pool->tryStart([batch, own = ownFont(font)] { batch->work(own); }))
                break;
        }
    }
    batch->work(font);
    batch->waitForAll();
    return std::move(batch->widths);
}
