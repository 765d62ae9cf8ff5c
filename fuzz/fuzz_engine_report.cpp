// Bytes from the network as the engine id discovery reads them: the first
// four (big-endian) are the discovery request's message id, the rest the datagram. A
// report that is taken must hold an engine id within the bounds; reading the
// same bytes twice gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DiscoveryMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto msgId =
        static_cast<std::int32_t>((std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                  (std::uint32_t{data[2]} << 8) | data[3]);
    const lvc::EngineReport report = lvc::readEngineReport(data + 4, size - 4, msgId);
    if (report.found && (report.engineId.size() < lvc::kMinEngineIdBytes ||
                         report.engineId.size() > lvc::kMaxEngineIdBytes))
        std::abort();
    const lvc::EngineReport again = lvc::readEngineReport(data + 4, size - 4, msgId);
    if (again.found != report.found || again.engineId != report.engineId ||
        again.boots != report.boots || again.time != report.time)
        std::abort();
    // The request of that id is well formed, and no report of its own.
    const auto request = lvc::discoveryRequest(msgId, msgId);
    if (request.empty() || lvc::readEngineReport(request.data(), request.size(), msgId).found)
        std::abort();
    return 0;
}
