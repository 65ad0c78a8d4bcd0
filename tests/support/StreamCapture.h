#pragma once
// Sends some of this process's standard streams (and so its children's) to one file while it lives.
// POSIX only, like the tests that read what the program prints.
#include <QTemporaryFile>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

class StreamCapture {
public:
    explicit StreamCapture(std::initializer_list<int> fds)
    {
        m_file.open();
        std::fflush(nullptr);
        const int target = ::open(m_file.fileName().toLocal8Bit().constData(), O_WRONLY | O_APPEND);
        for (const int fd : fds) {
            m_saved.emplace_back(fd, ::dup(fd));
            ::dup2(target, fd);
        }
        ::close(target);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;

    // What was written, the streams given back first.
    std::string text()
    {
        restore();
        std::ifstream in(m_file.fileName().toStdString());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    void restore()
    {
        if (m_saved.empty()) return;
        std::fflush(nullptr);
        for (const auto &[fd, saved] : m_saved) {
            ::dup2(saved, fd);
            ::close(saved);
        }
        m_saved.clear();
    }
    QTemporaryFile m_file;
    std::vector<std::pair<int, int>> m_saved; // stream, its saved copy
};
