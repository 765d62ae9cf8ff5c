#include "lowvoltagecabinetProvider.h"

#include "lowvoltagecabinet.h"

// The record layout this library reads and writes, for a host that wants to
// check a cached record before handing it back.
extern "C" __attribute__((visibility("default")))
const char lowvoltagecabinet_snmp_layout_marker[40] = "SNMP_CACHE_LAYOUT:lowvoltagecabinet:591";

static_assert(sizeof(lowvoltagecabinet_snmp_layout_marker) == 40, "39 characters and a zero byte");
static_assert(sizeof(lowvoltagecabinet_Data_t) == 591, "the marker names the record size");

lowvoltagecabinetProvider::~lowvoltagecabinetProvider() = default;

SMDVDevice* lowvoltagecabinetProvider::create() const { return new lowvoltagecabinet(); }

extern "C" __attribute__((visibility("default"))) ProviderList get_providers() {
    ProviderList providers;
    providers.push_back(std::make_shared<lowvoltagecabinetProvider>());
    return providers;
}
