// SPDX-License-Identifier: MIT
// Names and texts as readable output and messages show them: one line, no
// terminal control.  Control characters (C0, DEL and the C1 range U+0080 to
// U+009F) become escapes: \n \r \t \e, others \xHH; a backslash becomes \\,
// so an escape in the output always stands for one byte of the name.  A
// file name holding a line break cannot forge a line of its own.  JSON and
// CSV keep their own escaping; this is for the text format and messages.
#pragma once

#include <string>
#include <string_view>

namespace tarnel_app {

std::string EscapeControls(std::string_view text);

}  // namespace tarnel_app
