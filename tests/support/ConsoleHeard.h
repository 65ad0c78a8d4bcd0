/*
 * Collects the program's console texts in a list while an object lives: the constructor installs a
 * log sink that appends each text under a mutex, the destructor sets an empty sink, and the
 * readers work on a copy taken under that lock.
 */
#pragma once
// The program's console lines heard by a test instead of printed, while an object of this lives.
#include "ConsoleLog.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <mutex>

class ConsoleHeard {
public:
    ConsoleHeard()
    {
        // Only the text is kept; the level and the second argument are dropped.
        tolvane::log::setSink([this](tolvane::log::Level, const char *, const std::string &text) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines << QString::fromStdString(text);
        });
    }
    ~ConsoleHeard() { tolvane::log::setSink({}); }
    // Copying is deleted because the installed sink holds this object's address.
    ConsoleHeard(const ConsoleHeard &) = delete;
    ConsoleHeard &operator=(const ConsoleHeard &) = delete;

    QStringList lines() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int count(const QRegularExpression &pattern) const { return int(lines().filter(pattern).size()); }
    bool heard(const QRegularExpression &pattern) const { return count(pattern) > 0; }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
