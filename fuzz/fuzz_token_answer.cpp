// The auth API's answers: error texts and codes, and token answers taken as a session.
#include "auth_error.h"
#include "fuzz_support.h"
#include "session_record.h"

#include <QJsonDocument>

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input: the status on the first line, the body after it.
    const fuzz::Parts input = fuzz::partsOf(data, size);
    const DataReply reply{input.first.toInt(), input.rest, {}, false};
    authErrorText(reply);
    authErrorCode(reply);

    constexpr qint64 now = 1714978800123;
    const std::optional<SessionRecord> session =
        SessionRecord::fromTokenAnswer(QJsonDocument::fromJson(reply.body).object(), now);
    if (!session)
        return 0;
    // A session taken from an answer always has an expiry the program believes (0: refresh at
    // once), and is kept and read back whole.
    FUZZ_CHECK(!session->accessToken().isEmpty() && !session->refreshToken().isEmpty());
    const qint64 expires = session->expiresAt(now);
    FUZZ_CHECK(expires >= 0 && expires <= now / 1000 + 366 * 24 * 3600);
    const std::optional<SessionRecord> stored = SessionRecord::fromStored(session->toStored());
    FUZZ_CHECK(stored && stored->json() == session->json());
    return 0;
}
