// The upgrade exchange fed what a hostile LAN may send: datagrams on any binding from the module or
// from anyone else, timer expiries and failures, in any order, after a start with a small image.
#include "core/upgrade/upgrade_state.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr uint32_t ModuleAddress = 0x0A4D0002; // 10.77.0.2
constexpr uint32_t OurAddress = 0x0A4D0001;    // 10.77.0.1
constexpr int MaxEvents = 256;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    vyr::UpgradeStartInput start;
    start.targetIp = "10.77.0.2";
    start.targetMac = "00 11 22 33 44 55";
    start.plainImage = in.ConsumeBool();
    const std::string image = in.ConsumeRandomLengthString(3 * 512 + 1);
    start.image = QByteArray(image.data(), qsizetype(image.size()));
    start.serverAddress = OurAddress;

    vyr::UpgradeState state;
    (void)state.Start(start);
    // A clock that only moves forward, by steps the input chooses (up to 20 s).
    vyr::UpgradeTime now{0};
    for (int event = 0; event < MaxEvents && in.remaining_bytes() > 0; ++event) {
        now += vyr::UpgradeTime(in.ConsumeIntegralInRange<int64_t>(0, 20'000'000));
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            (void)state.OnTimer(now);
            break;
        case 1:
            (void)state.OnFailure(QStringLiteral("refused"));
            break;
        default: {
            const auto binding = vyr::UpgradeBinding(in.ConsumeIntegralInRange(0, 3));
            const uint32_t sender = in.ConsumeBool() ? ModuleAddress : in.ConsumeIntegral<uint32_t>();
            const std::string datagram = in.ConsumeRandomLengthString(600);
            (void)state.OnDatagram(binding, sender, QByteArray(datagram.data(), qsizetype(datagram.size())), now);
            break;
        }
        }
        // The block being sent never runs past the image.
        if (state.finalBlock() > 0 && state.CurrentBlock > state.finalBlock() + 1)
            std::abort();
    }
    return 0;
}
