// One rule value the host collects during a round for its batch threshold check.
#ifndef LVC_HOST_RULE_VALUE_H  // not #pragma once: see host/abi-probe/HostAbiProbe.cpp
#define LVC_HOST_RULE_VALUE_H

#include <string>

struct rule_value {
    std::string ruleId;
    std::string signalId;
    float value = 0.0f;
};

#endif  // LVC_HOST_RULE_VALUE_H
