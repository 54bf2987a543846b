// The queue file of writes waiting for the backend.
#include "fuzz_support.h"
#include "pending_write.h"

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int skipped = 0;
    const std::optional<PendingWrites> queue = decodePendingWrites(fuzz::bytesOf(data, size), &skipped);
    if (!queue)
        return 0;
    FUZZ_CHECK(!queue->userId.isEmpty() && skipped >= 0);
    for (const PendingWrite &write : queue->writes) {
        FUZZ_CHECK(!write.entryId.isEmpty());
        FUZZ_CHECK(write.seconds >= 0);
        write.durationAfter();
    }
    // A queue written again reads back unchanged, with nothing skipped.
    int skippedAgain = -1;
    const std::optional<PendingWrites> again = decodePendingWrites(encodePendingWrites(*queue), &skippedAgain);
    FUZZ_CHECK(again && again->userId == queue->userId && again->writes == queue->writes && skippedAgain == 0);
    return 0;
}
