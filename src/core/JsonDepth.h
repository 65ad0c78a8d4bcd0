#pragma once
// The JSON readers build and copy values recursively, so a text nested a hundred thousand levels deep
// would run them off the end of the stack. Every JSON text the program reads (its files and the
// scoring service's messages) is measured here first and refused beyond a depth no real one reaches.
#include <string_view>

namespace tolvane {

// The configuration, grid files, site settings and the service's messages nest a few levels at most.
inline constexpr int kMaxJsonDepth = 64;

// True when no array or object in `text` opens more than `maxDepth` levels deep; brackets inside
// strings do not count. One pass, no recursion. Says nothing else about the text: one that is not
// JSON at all may pass, and is then refused by the parser.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

} // namespace tolvane
