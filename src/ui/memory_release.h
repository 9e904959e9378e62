// The window gives memory it no longer uses back to the system. The allocator keeps freed memory
// for the next body on purpose (decoding is faster), and every thread that built a body or posted a
// report keeps an arena of its own; without a release the window's memory only ever steps up under
// a long mixed load (messages arriving, bodies of 100-200 KB shown, reports that wait on a slow data
// center), and stays there when idle. Every kCheckMs the window looks at what the allocator holds
// free and gives it back when that is more than kMostKeptBytes and the resident memory has grown by
// as much since the last release.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>

namespace murmuro {

class MemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 10000;
    static constexpr std::size_t kMostKeptBytes = 16u << 20;

    explicit MemoryRelease(QObject* parent);
    // Gives the free memory back now when there is more than kMostKeptBytes of it; whether it did.
    bool check();

private:
    QTimer timer_;
    std::size_t residentAfterRelease_ = 0;
};

} // namespace murmuro
