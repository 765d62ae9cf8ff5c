// The record's readings as the device's checks look them up: by field name.
#pragma once

#include <json/value.h>

#include "RoundReadings.h"
#include "lowvoltagecabinet_Data.h"

namespace lvc {
// A JSON object with one member per float field of the record, named after the
// field ("tab1_col2" ... "tab2_col21") and holding its value as a number. The
// data id, the texts and the round time are not readings and are left out.
Json::Value recordReadings(const lowvoltagecabinet_Data_t& record);

// Writes the record's readings into `readings` in place, when it holds the
// members recordReadings makes and no others (a round's readings before):
// each round then keeps the object and its names instead of making them
// again; `list` gets the members as RoundReadings::load would read them.
// False, with `readings` and `list` partly written, when it holds anything else.
bool refreshReadings(Json::Value& readings, const lowvoltagecabinet_Data_t& record,
                     lvc::RoundReadings& list);

}  // namespace lvc
