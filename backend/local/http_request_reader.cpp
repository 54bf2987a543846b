/*
 * Cuts the byte stream of one connection into requests, picking up wherever the bytes last ran
 * out. Bytes collect in m_buffer and parse() moves m_stage on: the head leads to a fixed body, to
 * chunks or straight to Done, and chunks end with the trailers. Finished pieces are cut off the
 * front of the buffer, so each stage finds its own first byte at index 0. take() hands the request
 * over and sets the stage back to Head. A broken rule goes through refuse(), and from then on
 * parse() answers Refused.
 */
#include "http_request_reader.h"

namespace tallyfern::backend {

namespace {

// Bounds a chunk's size line with its extensions, which count against neither the body limit nor
// the header limit.
constexpr qsizetype maxChunkSizeLine = 1024;

// ASCII only, whatever the locale; std::isdigit of a byte past 0x7f held in a char is undefined.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    // The check for empty is needed because all_of is true for an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Visible characters, blanks and tabs: no NUL, no bare CR or LF, no other control character.
bool isFieldValue(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail the range test; they are allowed here.
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

bool isTarget(QByteArrayView text)
{
    return text.startsWith('/') && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f;
    });
}

// chunk-ext = *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ): what is not
// that (a bare CR or LF, text that reads as a request) is refused, never skipped over.
bool isChunkExtensions(QByteArrayView text)
{
    // The read position shared by the three helpers below; each leaves it just past what it
    // accepted.
    qsizetype at = 0;
    const auto blanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    };
    const auto token = [&] {
        const qsizetype from = at;
        while (at < text.size() && isTokenChar(text[at]))
            ++at;
        return at > from;
    };
    const auto quoted = [&] {
        // Starts on the opening quote and steps over it.
        for (++at; at < text.size(); ++at) {
            const auto u = static_cast<unsigned char>(text[at]);
            if (u == '"') {
                ++at;
                return true;
            }
            // Steps onto the escaped character, so that \" does not end the string; a backslash as
            // the last byte has nothing to escape.
            if (u == '\\' && ++at == text.size())
                return false;
            // Read again because the escape may have moved the position; an escaped control
            // character is refused too.
            const auto c = static_cast<unsigned char>(text[at]);
            if (c != '\t' && (c < 0x20 || c == 0x7f))
                return false;
        }
        return false;
    };
    // Each turn reads one extension. For ;a=1 ;b="x" the first turn stops at the blank after 1,
    // the second skips it and needs the semicolon, and the third finds the end.
    for (;;) {
        blanks();
        if (at == text.size())
            return true;
        if (text[at] != ';')
            return false;
        ++at;
        blanks();
        if (!token())
            return false;
        blanks();
        if (at < text.size() && text[at] == '=') {
            ++at;
            blanks();
            if (!(at < text.size() && text[at] == '"' ? quoted() : token()))
                return false;
        }
    }
}

// A line starting with a blank (obsolete folding) or a name with blanks is refused, and so is a
// value holding a bare CR or LF.
bool isHeaderLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    // The first colon divides the line, so "Host: a:80" keeps its port in the value. A missing
    // colon (-1) or an empty name (0) fails before first() is given that length.
    return colon > 0 && isToken(line.first(colon)) && isFieldValue(line.sliced(colon + 1));
}

// The length of a line whose CRLF has not come in full: a CR at the end may be its start, and
// counts no more than it will once the LF follows.
qsizetype unendedLine(const QByteArray &buffer)
{
    // With a limit of 100, 100 bytes and a CR count as 100 and may still become a valid line.
    return buffer.size() - (buffer.endsWith('\r') ? 1 : 0);
}

QByteArray trimmedBlanks(QByteArrayView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.sliced(from, to - from).toByteArray();
}

}  // namespace

HttpRequestReader::State HttpRequestReader::refuse(int status, const QString &message)
{
    // Failed is lasting: later bytes may still be appended, but parse() no longer looks at them.
    m_stage = Stage::Failed;
    m_refusal = {status, message};
    m_buffer.clear();
    return State::Refused;
}

HttpRequestReader::State HttpRequestReader::parse()
{
    if (m_stage == Stage::Failed)
        return State::Refused;
    if (m_stage == Stage::Head) {
        const State head = parseHead();
        // parseHead() returns NeedMore even when the head is complete, so success is told by the
        // stage having moved on. The body is then tried in the same call, as it may have arrived
        // with the head.
        if (m_stage == Stage::Head || m_stage == Stage::Failed)
            return head;
    }
    if (m_stage == Stage::FixedBody) {
        if (m_buffer.size() < m_remaining)
            return State::NeedMore;
        m_request.body = m_buffer.left(m_remaining);
        m_buffer.remove(0, m_remaining);
        m_stage = Stage::Done;
    }
    // Only the three chunk stages are left for parseChunked(). Done gives Ready again on each call
    // until take().
    if (m_stage != Stage::Done)
        return parseChunked();
    return State::Ready;
}

HttpRequest HttpRequestReader::take()
{
    HttpRequest request = std::move(m_request);
    m_request = {};
    m_stage = Stage::Head;
    // parseHead() relies on this zero when a request has no Content-Length: a 5 left from the last
    // body would make a plain GET wait for five bytes.
    m_remaining = 0;
    m_trailerBytes = 0;
    // A client may send its body without waiting, which leaves the flag unused; kept, it would
    // send a 100 Continue for the next request.
    m_sendContinue = false;
    return request;
}

HttpRequestReader::State HttpRequestReader::parseHead()
{
    // Empty lines before a request line are allowed.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    // Lines end with CRLF only: a bare LF is never taken for a line end.
    const qsizetype firstLf = m_buffer.indexOf('\n');
    // Looks at the first LF only; a bare one further on fails the header line check.
    if (firstLf == 0 || (firstLf > 0 && m_buffer[firstLf - 1] != '\r'))
        return refuse(400, QStringLiteral("Bad request"));
    const qsizetype lineEnd = m_buffer.indexOf("\r\n");
    // An unfinished line is measured too, so an endless one is refused without waiting for its
    // end.
    if ((lineEnd < 0 ? unendedLine(m_buffer) : lineEnd) > m_limits.requestLine)
        return refuse(414, QStringLiteral("Request URI too long"));
    if (lineEnd < 0)
        return State::NeedMore;
    // The header section runs from after the request line to the empty line, both included.
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", lineEnd);
    // For "GET / HTTP/1.1", CRLF, "Host: a" and two CRLFs, lineEnd is 14 and headEnd 23, giving 27
    // - 16 = 11 bytes: 7 of text and two line ends.
    const qsizetype fieldBytes = (headEnd < 0 ? m_buffer.size() : headEnd + 4) - (lineEnd + 2);
    if (fieldBytes > m_limits.headerFields)
        return refuse(431, QStringLiteral("Request header fields too large"));
    if (headEnd < 0)
        return State::NeedMore;

    const QList<QByteArray> parts = m_buffer.left(lineEnd).split(' ');
    // Two blanks in a row give an empty fourth part and are refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[0].size() > 32 || !isTarget(parts[1]))
        return refuse(400, QStringLiteral("Bad request"));
    const QByteArray &version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // "HTTP/2.0" has the right form and gets 505; "http/1.1" gets 400.
        const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") && isDigit(version[5])
            && version[6] == '.' && isDigit(version[7]);
        return refuse(wellFormed ? 505 : 400, wellFormed ? QStringLiteral("HTTP version not supported")
                                                         : QStringLiteral("Bad request"));
    }
    m_request.method = parts[0];
    const qsizetype question = parts[1].indexOf('?');
    // Only the first question mark divides: "/a?b?c" has the path "/a" and the query "b?c".
    m_request.path = question < 0 ? parts[1] : parts[1].left(question);
    m_request.rawQuery = question < 0 ? QByteArray() : parts[1].mid(question + 1);

    const QByteArrayView fields = QByteArrayView(m_buffer).sliced(lineEnd + 2, headEnd - lineEnd - 2);
    qsizetype at = 0;
    while (at < fields.size()) {
        qsizetype end = fields.indexOf(QByteArrayView("\r\n"), at);
        // The view stops before the last header's CRLF, so that line runs to the end of the view.
        if (end < 0)
            end = fields.size();
        if (!parseHeaderLine(fields.sliced(at, end - at).toByteArray()))
            return refuse(400, QStringLiteral("Bad request"));
        at = end + 2;
    }
    // The fields view points into this buffer and must not be used after this; the buffer now
    // starts with the body.
    m_buffer.remove(0, headEnd + 4);

    const bool http10 = version == "HTTP/1.0";
    QByteArray contentLength;
    QByteArray transferEncoding;
    QByteArrayList connection;
    bool expectContinue = false;
    for (const auto &[name, value] : std::as_const(m_request.headers)) {
        if (name == "content-length") {
            // Repeated lengths must agree; anything else could be read two ways along the way.
            if (!contentLength.isNull() && contentLength != value)
                return refuse(400, QStringLiteral("Bad request"));
            contentLength = value;
        } else if (name == "transfer-encoding") {
            // Repeated headers join into one list: "gzip" and "chunked" become "gzip,chunked",
            // which is refused below with 501.
            transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value;
        } else if (name == "connection") {
            for (const QByteArray &option : value.split(','))
                connection.append(option.trimmed().toLower());
        } else if (name == "expect") {
            expectContinue = value.toLower() == "100-continue";
        }
    }
    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay open.
    m_keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    if (!transferEncoding.isEmpty()) {
        // With both headers the body would have two possible ends, and its rest could be read as
        // another request. HTTP/1.0 has no chunked coding.
        if (!contentLength.isNull() || http10)
            return refuse(400, QStringLiteral("Bad request"));
        if (transferEncoding.trimmed().toLower() != "chunked")
            return refuse(501, QStringLiteral("Transfer encoding not supported"));
        m_stage = Stage::ChunkSize;
        m_sendContinue = expectContinue;
        return State::NeedMore;
    }
    if (!contentLength.isNull()) {
        // toLongLong would also accept a sign or blanks, so digits are checked first; 18 of them
        // cannot overflow 64 bits. A list such as "5, 5" fails here.
        const bool digits = !contentLength.isEmpty() && contentLength.size() <= 18
            && std::all_of(contentLength.begin(), contentLength.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            return refuse(400, QStringLiteral("Bad request"));
        m_remaining = contentLength.toLongLong();
        if (m_remaining > m_limits.body)
            return refuse(413, QStringLiteral("Request size limit exceeded"));
    }
    m_stage = m_remaining > 0 ? Stage::FixedBody : Stage::Done;
    // Set only after the length has passed the limit, so a client is not invited to send a body
    // that is then refused.
    m_sendContinue = expectContinue && m_remaining > 0;
    return State::NeedMore;
}

bool HttpRequestReader::parseHeaderLine(const QByteArray &line)
{
    if (!isHeaderLine(line))
        return false;
    const qsizetype colon = line.indexOf(':');
    // Lower-case names let parseHead() compare them directly; repeated headers stay as separate
    // entries in their order.
    m_request.headers.append({line.left(colon).toLower(), trimmedBlanks(QByteArrayView(line).sliced(colon + 1))});
    return true;
}

HttpRequestReader::State HttpRequestReader::parseChunked()
{
    // For 3, abc, 0 and an empty line, each ended by CRLF, the loop reads size 3, moves abc to the
    // body, goes from size 0 to the trailers and ends at the empty line.
    for (;;) {
        if (m_stage == Stage::ChunkSize) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if ((end < 0 ? unendedLine(m_buffer) : end) > maxChunkSizeLine)
                return refuse(400, QStringLiteral("Bad request"));
            if (end < 0)
                return State::NeedMore;
            QByteArray size = m_buffer.left(end);
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0) {
                // Extensions are read and then ignored.
                if (!isChunkExtensions(QByteArrayView(size).sliced(semicolon)))
                    return refuse(400, QStringLiteral("Bad request"));
                size.truncate(semicolon);
            }
            size = trimmedBlanks(size);
            // Fifteen hex digits stay below 2^60, so the conversion cannot overflow; "0x10" is
            // refused for its x.
            const bool hex = !size.isEmpty() && size.size() <= 15
                && std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            if (!hex)
                return refuse(400, QStringLiteral("Bad request"));
            m_buffer.remove(0, end + 2);
            m_remaining = size.toLongLong(nullptr, 16);
            // Compares with the room left, which is never negative, before the data is awaited:
            // with 6 bytes left, a chunk of 6 passes and one of 7 is refused.
            if (m_remaining > m_limits.body - m_request.body.size())
                return refuse(413, QStringLiteral("Request size limit exceeded"));
            m_stage = m_remaining == 0 ? Stage::Trailers : Stage::ChunkData;
        } else if (m_stage == Stage::ChunkData) {
            if (m_buffer.size() < m_remaining + 2)
                return State::NeedMore;
            // The data must end where its size said: size 3 followed by "abcd" finds "d" and a CR
            // here.
            if (QByteArrayView(m_buffer).sliced(m_remaining, 2) != QByteArrayView("\r\n"))
                return refuse(400, QStringLiteral("Bad request"));
            m_request.body += QByteArrayView(m_buffer).first(m_remaining);
            m_buffer.remove(0, m_remaining + 2);
            m_stage = Stage::ChunkSize;
        } else {  // trailer fields: checked as header fields and counted against their limit, then dropped
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (m_trailerBytes + (end < 0 ? m_buffer.size() : end + 2) > m_limits.headerFields)
                return refuse(431, QStringLiteral("Request header fields too large"));
            if (end < 0)
                return State::NeedMore;
            if (end > 0 && !isHeaderLine(QByteArrayView(m_buffer).first(end)))
                return refuse(400, QStringLiteral("Bad request"));
            // Finished lines leave the buffer, so their bytes are added up here; otherwise endless
            // short trailers would each pass the limit.
            m_trailerBytes += end + 2;
            m_buffer.remove(0, end + 2);
            if (end == 0) {
                m_stage = Stage::Done;
                return State::Ready;
            }
        }
    }
}

}  // namespace tallyfern::backend
