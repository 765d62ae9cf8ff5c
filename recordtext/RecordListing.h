// A cabinet record as a person reads it: a listing of its fields, and the
// same fields as a JSON object for the event lines.
#pragma once

#include <optional>
#include <string>

namespace lvc {

// A heading line, then one line per field, "  name (suffix) = value": the
// field's OID suffix under the cabinet's root, floats in their shortest
// text, texts quoted and escaped, the round time as its three parts and the
// calendar time they stand for. A buffer that is not a cabinet record is
// described by its size only.
std::string listRecord(const std::string& heading, const std::string& bytes);

// The same for a published record: the heading names its round.
std::string listRecord(long round, const std::string& bytes);

// The decoded record as one compact JSON object keyed by field name:
// "data_id", the 79 fields, "round_time" as {"time32","time16","time8"}.
// Floats are JSON numbers in their shortest text (null when not a number,
// 1e+9999 and -1e+9999 for the infinities, as jsoncpp writes them); texts
// are strings (up to their zero padding, a byte that is not UTF-8 as
// U+FFFD). Nothing when the buffer is not a cabinet record.
std::optional<std::string> recordFieldsJson(const std::string& bytes);

// "T.1.C.4112", the OID suffix of the field of table T, column C.
std::string oidSuffix(unsigned table, unsigned column);

// A text field's bytes up to its zero padding, as a C-style quoted string:
// printable ASCII as is, \" \\ \n \r \t, every other byte as \xNN.
std::string quoteText(const std::string& bytes);

}  // namespace lvc
