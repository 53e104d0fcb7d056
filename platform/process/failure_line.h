// The one line a program prints when it fails.
//
// A path or a library's text may hold any byte; a newline in it would split
// the line in two and a terminal control sequence would act on the terminal.
// So every control character is written as a visible escape: \n, \r, \t,
// a doubled backslash for the backslash itself, and \xHH for the rest
// (0x00-0x1F and 0x7F).
// Bytes from 0x80 up pass through, so UTF-8 names stay readable.
#pragma once

#include <string>
#include <string_view>

std::string EscapeControlCharacters(std::string_view text);

// Writes "<program>: <text>" and a newline to standard error, with the text
// escaped as above, in one write.
void ReportFailureLine(std::string_view program, std::string_view text);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program
// started with one of them closed would otherwise hand that number to the
// first file or socket it opens (an X connection, say) and later write its
// failure line into it. Called first thing in main.
void OpenClosedStandardDescriptors();
