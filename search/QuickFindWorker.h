#pragma once

#include "store/DatabaseLocation.h"
#include "store/SearchDataset.h"
#include "store/Statement.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tervalo::search {

class QuickFindThread;

// The quick find, on a thread and a connection of its own, so that the
// window answers while a find reads a cold disk. Only the latest find's
// outcome is told; starting another, or cancel(), stops the one running.
class QuickFindWorker : public QObject
{
    Q_OBJECT
  public:
    explicit QuickFindWorker(store::DatabaseLocation location, QObject* parent = nullptr);
    ~QuickFindWorker() override;

    void find(const QString& text);
    void cancel();
    bool isFinding() const { return m_finding; }

    using Found = std::function<void(const QString& text, const store::Statement& list,
                                     store::SearchDataset::FirstScreen screen)>;
    using Failed = std::function<void(const QString& text, const QString& reason)>;
    // Called on this object's thread.
    void setOutcomeHandlers(Found found, Failed failed)
    {
        m_found = std::move(found);
        m_failed = std::move(failed);
    }

  private:
    friend class QuickFindThread;
    // From the finding thread: the find numbered `generation` ended.
    void tell(quint64 generation, const QString& text, std::optional<store::Statement> list,
              store::SearchDataset::FirstScreen screen, const QString& failure);
    void interruptRunning();

    QThread m_thread;
    QuickFindThread* m_finder = nullptr;
    std::atomic<quint64> m_latest{0};
    bool m_finding = false;
    std::mutex m_interruptLock;
    std::function<void()> m_interrupt; // the running find's, or empty
    Found m_found;
    Failed m_failed;
};

} // namespace tervalo::search
