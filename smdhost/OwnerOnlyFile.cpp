/*
 * Formats permission bits as octal text and refuses a mode that gives the group or others any
 * access.
 */
#include "OwnerOnlyFile.h"

#include <cstdio>

namespace smdhost {

std::string modeText(mode_t mode) {
    char text[8];
    // The mask drops the file type: 0100644 prints as "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

void requireOwnerOnly(mode_t mode, const std::string& subject) {
    if ((mode & kGroupOrOthersBits) == 0) return;
    throw failure(subject + " is open to its group or others (mode " + modeText(mode) +
                  "); it must be readable by its owner only (chmod 600)");
}

}  // namespace smdhost
