// The words for an SNMPv3 agent's reports, as the walk's lines give them.
#pragma once

namespace lvc {

// "unknown user", "wrong digest (wrong passphrase or protocol)", ... for a
// report type of snmpv3_get_report_type; null for one that is not v3's.
const char* v3ReportText(int reportType);

}  // namespace lvc
