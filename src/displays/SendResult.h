#pragma once
// What a send to a scoreboard came to, with the texts the drivers report.
#include <QString>

enum class SendResult {
    Success,         // "success"
    PermissionError, // the system refused the write
    Failed,          // any other failure, or a distance the board cannot show
    NoDevice,        // the port's device does not exist (or, for the boat board, would not open)
};

inline QString sendResultText(SendResult r)
{
    switch (r) {
    case SendResult::Success: return QStringLiteral("success");
    case SendResult::PermissionError: return QStringLiteral("PermissionError");
    case SendResult::Failed: return QStringLiteral("failed");
    case SendResult::NoDevice: return QStringLiteral("Could not find device on the COM port");
    }
    return QStringLiteral("failed");
}

// The results the operator is told about (the rest leave the board blank without a word).
inline bool needsComPortError(SendResult r)
{
    return r == SendResult::PermissionError || r == SendResult::Failed;
}
