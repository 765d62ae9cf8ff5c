// Information and error lines, written as the host sees stream output: an
// information line through std::cout, an error line through std::cerr, whole.
//
// Many devices of one process write from their own threads, and the host may
// change the global locale, route std::cout or std::cerr to a buffer of its
// own, or turn off their synchronisation with stdio. So a line's text is
// built first, with its numbers in the classic locale whatever the host's
// global locale is, and then goes out under one lock of ours in one piece:
// - std::cout on the C library's stdout (the usual case, with or without
//   sync_with_stdio): what the stream or stdout had buffered is flushed, then
//   the line goes to the descriptor in one write(2), so that a line of one
//   device can never be split by another's, nor by the C library's buffering;
// - a stream routed elsewhere: one write() of the stream, then flush().
// A line never throws, not even when its text cannot be built (bad_alloc).
// A stream that has failed already gets nothing, as stream output would give
// it nothing; a routed stream's own failure is left in its state, as stream
// output leaves it.
//
// The host may make its standard output and error non-blocking or leave them
// blocking, and their reader may be slow or stop reading. A line waits at
// most kLineBudget for an output that takes nothing (its own writes, and
// those of the lines ahead of it), and is then dropped whole and counted
// rather than hold the device's walk; the next line that goes out on that
// descriptor is preceded by one saying how many were left out. No write can
// block beyond that, blocking descriptor or not (BoundedWrite.h has how).
// Control characters in a line are escaped (ControlEscape.h). Waiting behind lines
// that are going out is not counted: many devices writing at once to an
// output that takes everything lose no line, however busy the processor.
// That wait has a bound of its own, kLineQueueLimit.
#pragma once

#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>

#include "BoundedWrite.h"
#include "ControlEscape.h"
#include "LineGate.h"
#include "LinePart.h"

namespace lvc {

namespace line_output_detail {

// `text` (escaped, ended with a newline) to `os` through the gate, counted
// when it is dropped.
inline void gatedWrite(std::ostream& os, const std::string& text) {
    const GatePass pass(lineGate(), kLineBudget);
    if (!pass.entered() || !writeToStream(os, text, pass.until()))
        countDropped(streamDescriptor(os));
}

inline void endLine(std::string& text) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
}

}  // namespace line_output_detail

// Writes `text`, ended with a newline, to `os` in one piece (see above).
// It may hold several lines; control characters other than their newlines
// are escaped.
inline void writeLine(std::ostream& os, std::string text) noexcept {
    try {
        escapeControls(text, Newlines::Kept);
        line_output_detail::endLine(text);
        line_output_detail::gatedWrite(os, text);
    } catch (...) {
        // A host's stream that throws on failure (its exception mask), no
        // memory for the newline, or a lock that cannot be taken: the line
        // is dropped, the caller goes on.
    }
}

// The C library's standard streams name the C++ ones: stdout is std::cout,
// stderr is std::cerr.
inline void writeLine(std::FILE* stream, std::string text) noexcept {
    if (stream == stdout) {
        writeLine(std::cout, std::move(text));
    } else if (stream == stderr) {
        writeLine(std::cerr, std::move(text));
    } else {
        namespace d = line_output_detail;
        try {
            escapeControls(text, Newlines::Kept);
            d::endLine(text);
            const d::GatePass pass(d::lineGate(), kLineBudget);
            if (!pass.entered()) return;
            if (!d::writeThroughCStream(stream, text, pass.until())) {
                std::fwrite(text.data(), 1, text.size(), stream);
                std::fflush(stream);
            }
        } catch (...) {
            // As above: the line is dropped.
        }
    }
}

// One line to `os`: a newline in its text (from a setting or an agent) is
// escaped as any control character, so that it cannot split the line.
inline void writeOneLine(std::ostream& os, std::string line) noexcept {
    try {
        escapeControls(line, Newlines::LastOnly);
        line_output_detail::endLine(line);
        line_output_detail::gatedWrite(os, line);
    } catch (...) {
        // As above: the line is dropped.
    }
}

// The text of `parts`, written as an ostream in the classic locale writes them.
template <typename... Parts>
std::string lineText(const Parts&... parts) {
    std::string text;
    appendLineParts(text, parts...);
    return text;
}

// One information line on standard output (std::cout). A text that cannot be
// built (no memory, a part whose output throws) is no line.
template <typename... Parts>
void infoLine(Parts&&... parts) noexcept {
    try {
        writeOneLine(std::cout, lineText(parts...));
    } catch (...) {}
}

// One error line on standard error (std::cerr), as infoLine.
template <typename... Parts>
void errorLine(Parts&&... parts) noexcept {
    try {
        writeOneLine(std::cerr, lineText(parts...));
    } catch (...) {}
}

}  // namespace lvc
