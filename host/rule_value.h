// One rule value the host collects during a round for its batch threshold check.
#pragma once

#include <string>

struct rule_value {
    std::string ruleId;
    std::string signalId;
    float value = 0.0f;
};
