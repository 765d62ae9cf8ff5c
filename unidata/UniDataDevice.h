// The device logic shared by record-based drivers: settings loading, round
// completion, threshold evaluation and analog report checks, over one packed
// sample record of type Record held by value.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "AnalogSignalPlan.h"
#include "KeptFloatText.h"
#include "RoundReadings.h"
#include "SMDVDevice.h"
#include "ThresholdEntry.h"

namespace lvc {

template <typename Record, typename Base, int Variant>
class UniDataDevice : public Base {
public:
    UniDataDevice();
    ~UniDataDevice() override;

    using Base::LoadFromCache;
    // slot 2: takes a record of exactly sizeof(Record) bytes and completes a
    // round with it, unless a walk has committed a record since the settings
    // step began: the cached one is older, and is refused with a line.
    int LoadFromCache(const unsigned char* data, int len) override;
    // slot 6
    void RoundDone() override;
    // slot 13: working mode, settings file or threshold settings, then the host's own step.
    int InitSetting(const Json::Value& config) override;

    // slot 33
    virtual void RunCheckThreshold();
    // slot 34: a device that wants its values checked fills jsonData_ here.
    virtual void GenJsonData();

    void CheckSignalThresholdMap(ThresholdMap& map, bool upper);
    int CheckAOReport(const std::string& settingsId, const std::string& signalId, float value);
    void readThresholdFamily(const Json::Value& entry, const std::string& name,
                             const std::string& id, const char* valueKey, const char* recoverKey,
                             const char* levelKey, const char* suffix, ThresholdMap& map);

    // Writes the data id into the record, serialised with whole rounds.
    void storeDataId();
    // The start of a device's settings step, before it starts any sampling:
    // the data id as storeDataId writes it, and no walk committed since.
    void beginSettingsStep();

    Record data_{};
    // Read by every round on the sampling thread while InitSetting may set it.
    std::atomic<int> b_mode_{1};
    std::map<std::string, std::string> nmAlarmCodeMap_;
    std::map<std::string, std::string> signalNameMap_;
    std::map<std::string, std::string> alarmSignalIdMap_;
    ThresholdMap upThresholdMap_;
    ThresholdMap up2ThresholdMap_;
    ThresholdMap lowThresholdMap_;
    ThresholdMap low2ThresholdMap_;
    // Guards the check step of a round against the settings step.
    std::mutex mutex_;
    Json::Value jsonData_;
    // signal key -> (signal id, signal name)
    std::map<std::string, std::pair<std::string, std::string>> aiSignalMap_;

    // Serialises whole rounds (commit or cache load, then RoundDone) and every
    // other write of data_, so two rounds of one device never interleave.
    // Taken before mutex_, never inside it.
    std::mutex roundMutex_;
    // Set by a walk's commit, under roundMutex_, and cleared by
    // beginSettingsStep: from then on LoadFromCache refuses cached records.
    bool walkCommittedSinceSettings_ = false;

    // Clock of the analog report check's periodic rule, in seconds since 1970;
    // replaceable so that a period can be run out without waiting for it.
    std::function<std::time_t()> reportClock_ = [] { return std::time(nullptr); };

    // A device whose GenJsonData writes jsonData_'s readings in place may
    // list them for the round's checks in the same pass, under mutex_:
    // `fill` as RoundReadings::fill takes it. When it returns true, the check
    // step right after reads that list instead of the object; jsonData_ must
    // not change in between.
    template <typename Fill>
    bool fillRoundReadings(Fill&& fill) {
        return roundReadings_.fill(std::forward<Fill>(fill));
    }

private:
    // The check step of a round in mode 1 and in mode 5, each under mutex_.
    void checkAnalogSignals();
    void checkThresholdMaps();
    // A limit's texts, kept from round to round: the side's words and the
    // limit, and the description of an alarm (the reading's value and that).
    struct LimitTexts {
        lvc::KeptFloatText limit;
        lvc::KeptFloatText description;
    };
    // One map's check over the readings roundReadings_ holds; `texts` keeps
    // the texts of the map's limits, one per entry in the map's order.
    void checkThresholdMap(ThresholdMap& map, bool upper, std::vector<LimitTexts>& texts);
    // The signal's own analog report entry, made from its settings id's entry
    // on its first check; nullptr when it has neither.
    SMDVDevice::BAOSetting* aoEntryFor(const std::string& settingsId, const std::string& signalId);
    // Hands the value to the host when one of the entry's rules says it is due.
    int reportIfDue(SMDVDevice::BAOSetting& entry, const std::string& signalId, float value);

    // What the check step of a round works in, under mutex_: kept from
    // round to round so that a round reuses the storage and the texts of the
    // last. The limits' texts per family in the order the check step takes
    // them (kThresholdFamilies), then those of a map checked on its own.
    static constexpr std::size_t kMapAloneTexts = 4;
    RoundReadings roundReadings_;
    AnalogSignalPlan analogPlan_;
    std::vector<LimitTexts> limitTexts_[kMapAloneTexts + 1];

    // The data id as the settings step prints it and names files after it.
    std::uint32_t dataIdForLog() const;
    // Mode 1: finds the settings file and reads its [AI] and [ALARM].
    void loadSettingsFile();
    void readSettingsFile(const std::string& path);
    // Mode 3: signal names and alarm codes from "thresholdSetting".
    void loadAlarmCodes(const Json::Value& config);
    // Mode 5: the four threshold maps from "thresholdSetting".
    void loadThresholdMaps(const Json::Value& config);
};

}  // namespace lvc

#include "UniDataDeviceAOReport.ipp"
#include "UniDataDeviceRecord.ipp"
#include "UniDataDeviceRoundDone.ipp"
#include "UniDataDeviceSettings.ipp"
#include "UniDataDeviceThresholdCheck.ipp"
