// Instants as rows carry them: any text either gives none or an instant that prints back to itself.
#include "fuzz_support.h"
#include "instant.h"

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<qint64> ms = parseInstant(fuzz::textOf(data, size));
    if (!ms)
        return 0;
    // The printed form has four year digits: only years 0001 to 9999 come back the same way.
    static const qint64 first = *parseInstant(QStringLiteral("0001-01-01T00:00:00Z"));
    static const qint64 last = *parseInstant(QStringLiteral("9999-12-31T23:59:59.999Z"));
    if (*ms < first || *ms > last)
        return 0;
    const QString printed = formatInstant(*ms);
    FUZZ_CHECK(printed.size() == 24);
    FUZZ_CHECK(parseInstant(printed) == ms);
    return 0;
}
