// Raw bytes of a connection to the local backend, read into requests. Bytes arrive in pieces
// of any size: the requests read, and whether a refusal ends them, must not depend on how the
// bytes were cut (which rule refuses first may).
#include "fuzz_support.h"
#include "http_request_reader.h"

using namespace tallyfern;
using namespace tallyfern::backend;

namespace {

// Small limits, so that inputs of a few hundred bytes reach them.
constexpr HttpLimits limits{256, 512, 1024};

struct Outcome {
    QList<HttpRequest> requests;
    bool refused = false;
};

bool same(const HttpRequest &a, const HttpRequest &b)
{
    return a.method == b.method && a.path == b.path && a.rawQuery == b.rawQuery && a.headers == b.headers
        && a.body == b.body;
}

// Feeds the bytes in pieces whose sizes come from `cut`; 0 feeds them at once.
Outcome read(const QByteArray &bytes, int cut)
{
    HttpRequestReader reader(limits);
    Outcome outcome;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype piece = cut == 0 ? bytes.size() : 1 + (uchar(bytes[at]) * cut + at) % 61;
        reader.append(bytes.mid(at, piece));
        at += piece;
        for (;;) {
            const HttpRequestReader::State state = reader.parse();
            if (state == HttpRequestReader::State::NeedMore)
                break;
            if (state == HttpRequestReader::State::Refused) {
                outcome.refused = true;
                FUZZ_CHECK(reader.refusal().status >= 400 && reader.refusal().status < 600);
                return outcome;
            }
            reader.takeContinue();
            HttpRequest request = reader.take();
            FUZZ_CHECK(request.body.size() <= limits.body);
            FUZZ_CHECK(request.method.size() + request.path.size() + request.rawQuery.size() <= limits.requestLine);
            for (const auto &[name, value] : request.headers)
                FUZZ_CHECK(!name.isEmpty() && name == name.toLower());
            request.query();
            request.bearerToken();
            outcome.requests.append(request);
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const Outcome whole = read(bytes, 0);
    for (const int cut : {1, 7}) {
        const Outcome pieces = read(bytes, cut);
        FUZZ_CHECK(pieces.refused == whole.refused);
        FUZZ_CHECK(pieces.requests.size() == whole.requests.size());
        for (qsizetype i = 0; i < whole.requests.size(); ++i)
            FUZZ_CHECK(same(pieces.requests[i], whole.requests[i]));
    }
    return 0;
}
