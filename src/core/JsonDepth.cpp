/*
 * Counts bracket depth in one left-to-right scan, skipping everything inside strings. It stops at
 * the first opening that goes past the limit.
 */
#include "JsonDepth.h"

namespace tolvane {

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The escape flag covers only the next character. In "a\\" the second backslash clears
            // the flag, and the quote then closes the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With the default of 64, the 65th nested [ or { fails at once, and the rest of the
            // text is not read.
            if (++depth > maxDepth) return false;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth; // an unbalanced close is the parser's to refuse
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace tolvane
