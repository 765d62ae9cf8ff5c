// Control characters in a line's text go out escaped, as "\xNN" (the form
// the listings use for bytes outside printable ASCII). An address, a setting
// or an agent's text with a newline or a carriage return in it would
// otherwise split the line or overwrite it on the reader's terminal, and an
// escape sequence would drive that terminal.
#pragma once

#include <cstddef>
#include <string>

namespace lvc {

enum class Newlines {
    Kept,      // a text of several lines of ours: its newlines end them
    LastOnly,  // one line: only a newline at its very end ends it
};

inline bool isLineControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// `text`, its control characters escaped but the newlines `keep` names.
inline void escapeControls(std::string& text, Newlines keep) {
    const std::size_t size = text.size();
    auto kept = [&](std::size_t i) {
        if (text[i] != '\n') return false;
        return keep == Newlines::Kept || i + 1 == size;
    };
    std::size_t first = 0;
    while (first < size && (!isLineControl(static_cast<unsigned char>(text[first])) || kept(first)))
        ++first;
    if (first == size) return;  // the common case: nothing to escape, no copy
    static const char kHex[] = "0123456789abcdef";
    std::string out(text, 0, first);
    out.reserve(size + 8);
    for (std::size_t i = first; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isLineControl(c) || kept(i)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\x";
        out.push_back(kHex[c >> 4U]);
        out.push_back(kHex[c & 0xfU]);
    }
    text.swap(out);
}

}  // namespace lvc
