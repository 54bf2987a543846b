// The stored session as the credential store hands it back.
#include "fuzz_support.h"
#include "session_record.h"

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<SessionRecord> session = SessionRecord::fromStored(fuzz::bytesOf(data, size));
    if (!session)
        return 0;
    constexpr qint64 now = 1714978800123;
    FUZZ_CHECK(!session->accessToken().isEmpty() && !session->refreshToken().isEmpty());
    const qint64 expires = session->expiresAt(now);
    FUZZ_CHECK(expires >= 0 && expires <= now / 1000 + 366 * 24 * 3600);
    session->user();
    session->email();
    // What is stored again reads back as the same record.
    const std::optional<SessionRecord> again = SessionRecord::fromStored(session->toStored());
    FUZZ_CHECK(again && again->json() == session->json());
    return 0;
}
