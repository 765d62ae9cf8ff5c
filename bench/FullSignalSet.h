// Every numeric reading of the cabinet as a checked signal, so that a round's
// check step does all the work it can: in mode 1 each reading is an analog
// signal with report settings, in mode 5 each has an entry in all four
// threshold maps. The current values go straight into jsonData_, which the
// cabinet's own GenJsonData leaves alone.
#pragma once

#include "SMDSocketDevice.h"
#include "UniDataDevice.h"
#include "lowvoltagecabinet_Data.h"

using CabinetDevice = lvc::UniDataDevice<lowvoltagecabinet_Data_t, SMDSocketDevice, 0>;

// Sets b_mode_ to `mode` and fills that mode's maps and values; other modes
// only set b_mode_. Half of the readings sit beyond their limits, so both the
// raised and the quiet paths of the checks run every round.
void loadFullSignalSet(CabinetDevice& device, int mode);

// The number of signals loadFullSignalSet gives a device.
int fullSignalCount();

// Writes the values that loadFullSignalSet puts into jsonData_, each plus
// `shift`, into the record's float fields: the readings a cabinet with
// "check_readings" hands its checks.
void writeFullSignalReadings(lowvoltagecabinet_Data_t& record, float shift);
