// showHelp: the three fixed help pages (record grid keys, the expression
// language, the joins dialog) in a scrolling window over the current screen.
#pragma once

namespace kvx {

enum HelpPage { HELP_VIEWER_KEYS = 0, HELP_EXPRESSIONS = 1, HELP_JOINS = 2 };

// Shows page (0, 1 or 2; anything else shows nothing) until Escape; the
// screen under the window is put back.
void showHelp(int page);

// The page's lines, ended by a null entry; a line starting with byte 8 is a
// section heading. Null for an unknown page.
const char* const* helpPageLines(int page);

}  // namespace kvx
