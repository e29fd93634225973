#pragma once

// Find in a file of any size, in a thread of its own, over the lines of a TextLines index.

#include "app/textwindow/TextEncodingChoice.h"
#include "platform/SharedFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QThread;

namespace tavrel {

struct SearchRequest
{
    QString needle;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    bool backward = false;
    // Forward: a match starting at or after this place; backward: one starting before it.
    std::int64_t line = 0;
    qsizetype column = 0;
    TextCodec encoding = TextCodec::forFile(true);
};

struct SearchResult
{
    bool found = false;
    bool wrapped = false; // found only after going round the end of the file
    std::int64_t line = 0;
    qsizetype column = 0; // in UTF-16 units of the decoded line
    qsizetype length = 0;
    QString error;
};

class TextSearch : public QObject
{
    Q_OBJECT

public:
    explicit TextSearch(QObject* parent = nullptr);
    ~TextSearch() override;

    // Starts a search over lineCount lines (a running one is cancelled); finished() tells.
    void start(std::shared_ptr<const SharedFile> file, std::vector<std::int64_t> checkpoints,
               std::int64_t lineCount, SearchRequest request);
    void cancel();
    bool isRunning() const { return m_thread != nullptr; }
    const SearchResult& result() const { return m_result; }

signals:
    void progressed(int percent);
    void finished();

private:
    QThread* m_thread = nullptr;
    SearchResult m_result;
    int m_generation = 0;
};

} // namespace tavrel
