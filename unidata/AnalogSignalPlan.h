// The analog signals of mode 1 as a round checks them: each signal's settings
// id, written once rather than per round, and its analog report settings,
// found for all signals in one ordered pass over the host's map instead of a
// search by text per signal.
//
// The plan follows the signal map by value: a round compares each signal's id
// with the one the plan was made from as it checks it, uses the plan only for
// a signal whose id is the same, and has the plan made again when any differs.
// The settings found are pointers into the host's map for the one round that
// finds them; the map's entries are not removed while a round's check runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "SMDVDevice.h"
#include "SettingsId.h"

namespace lvc {

class AnalogSignalPlan {
public:
    // signal key -> (signal id, signal name)
    using SignalMap = std::map<std::string, std::pair<std::string, std::string>>;
    using SettingsMap = std::map<std::string, SMDVDevice::BAOSetting>;

    // Makes the plan again from `signals`.
    void make(const SignalMap& signals) {
        ids_.clear();
        settingsIds_.clear();
        for (const auto& signal : signals) {
            ids_.push_back(signal.second.first);
            settingsIds_.push_back(settingsIdFor(signal.second.first));
        }
        byId_.resize(ids_.size());
        std::iota(byId_.begin(), byId_.end(), std::size_t{0});
        std::stable_sort(byId_.begin(), byId_.end(),
                         [this](std::size_t a, std::size_t b) { return ids_[a] < ids_[b]; });
        repeatsId_.assign(byId_.size(), 0);
        for (std::size_t k = 1; k < byId_.size(); ++k)
            repeatsId_[k] = ids_[byId_[k]] == ids_[byId_[k - 1]] ? 1 : 0;
    }

    // Whether the i-th signal of the map has the id the plan was made with;
    // settingsId(i) and entry(i) hold only for a signal for which it has.
    bool holds(std::size_t i, const std::string& signalId) const {
        return i < ids_.size() && ids_[i] == signalId;
    }

    std::size_t size() const { return ids_.size(); }

    // Finds each signal's own entry (under its signal id) in `settings`.
    void resolve(SettingsMap& settings) {
        entries_.assign(ids_.size(), nullptr);
        if (settings.empty() || byId_.empty()) return;
        auto it = settings.lower_bound(ids_[byId_.front()]);
        SMDVDevice::BAOSetting* last = nullptr;
        for (std::size_t k = 0; k < byId_.size(); ++k) {
            const std::size_t signal = byId_[k];
            if (repeatsId_[k] != 0) {
                entries_[signal] = last;
                continue;
            }
            last = nullptr;
            const std::string& id = ids_[signal];
            // The ids of a device's signals mostly lie side by side in the
            // map; past a few others between them, the map is searched.
            int order = -1;
            for (int step = 0; step < kShortSteps && it != settings.end(); ++step) {
                order = it->first.compare(id);
                if (order >= 0) break;
                ++it;
            }
            if (it != settings.end() && order < 0) {
                it = settings.lower_bound(id);
                order = it == settings.end() ? 1 : it->first.compare(id);
            }
            if (it == settings.end() || order != 0) continue;
            last = &it->second;
            entries_[signal] = last;
            ++it;
        }
    }

    // The i-th signal in the signal map's order.
    const std::string& settingsId(std::size_t i) const { return settingsIds_[i]; }
    // Its own analog report entry as resolve() found it; nullptr when it had none.
    SMDVDevice::BAOSetting* entry(std::size_t i) const { return entries_[i]; }

    // The settings id of a signal the plan does not hold, written in one
    // string kept for it rather than built per signal; valid until the next.
    const std::string& unplannedSettingsId(const std::string& signalId) {
        assignSettingsId(unplannedSettingsId_, signalId);
        return unplannedSettingsId_;
    }

private:
    static constexpr int kShortSteps = 4;

    std::vector<std::string> ids_;
    std::vector<std::string> settingsIds_;
    // Indices of the signals in the order of their ids.
    std::vector<std::size_t> byId_;
    // Whether the signal at that place of byId_ has the id of the one before.
    std::vector<unsigned char> repeatsId_;
    std::vector<SMDVDevice::BAOSetting*> entries_;
    std::string unplannedSettingsId_;
};

}  // namespace lvc
