#pragma once
// The program's one console voice. Every line the program prints goes through here, named by the
// component that speaks ("pipeline", "workers", "storage", ...) and its level. The text is printed
// exactly as given, each line whole and never mixed with another thread's: information on standard
// output, warnings and errors on standard error. The component and level reach a sink when one is
// set (a test, a log file); the console itself shows the text alone.
#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace tolvane::log {

enum class Level { Info, Warning, Error };

void write(Level level, const char *component, std::string_view text);
inline void write(Level level, const char *component, const char *text)
{
    write(level, component, std::string_view(text));
}
inline void write(Level level, const char *component, const std::string &text)
{
    write(level, component, std::string_view(text));
}
inline void write(Level level, const char *component, const QString &text)
{
    write(level, component, std::string_view(text.toStdString()));
}

template <class Text> void info(const char *component, const Text &text) { write(Level::Info, component, text); }
template <class Text> void warning(const char *component, const Text &text) { write(Level::Warning, component, text); }
template <class Text> void error(const char *component, const Text &text) { write(Level::Error, component, text); }

// Receives every line instead of the console while set (it must not write lines itself); an empty
// sink gives the console back.
using Sink = std::function<void(Level level, const char *component, const std::string &text)>;
void setSink(Sink sink);

} // namespace tolvane::log
