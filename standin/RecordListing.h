// A published cabinet record as a readable list of its fields.
#pragma once

#include <string>

namespace smdhost {

// One line per field, "  name = value", texts quoted and escaped, preceded by
// a heading line naming the round. A buffer that is not a cabinet record is
// described by its size only.
std::string listRecord(long round, const std::string& bytes);

// A text field's bytes up to its zero padding, as a C-style quoted string:
// printable ASCII as is, \" \\ \n \r \t, every other byte as \xNN.
std::string quoteText(const std::string& bytes);

}  // namespace smdhost
