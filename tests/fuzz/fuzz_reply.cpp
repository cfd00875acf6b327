// A datagram that reaches the configuration endpoint: classified by length and test bytes, then read
// as the reply it claims to be.
#include "core/protocol/conversion_error.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    switch (vyr::ClassifyReply(datagram)) {
    case vyr::ReplyKind::CheckError:
        (void)vyr::HexByteText(vyr::CheckErrorCode(datagram));
        break;
    case vyr::ReplyKind::Result:
        (void)vyr::ResultReplyLetter(datagram);
        break;
    case vyr::ReplyKind::Search: {
        const vyr::SearchReplyInfo info = vyr::ParseSearchReply(datagram);
        // The texts are bounded by the reply's own fields.
        if (info.name.size() > 16 || info.macText.size() > 17 || info.ipText.size() > 15)
            std::abort();
        break;
    }
    default:
        // A short datagram is refused with an error, never read past its end.
        try {
            (void)vyr::ParseSearchReply(datagram);
        } catch (const vyr::ConversionError&) {
        }
        break;
    }
    return 0;
}
