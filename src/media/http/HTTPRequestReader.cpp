#include "media/http/HTTPRequestReader.h"

#include "media/http/HTTPControlBytes.h"
#include "media/http/HTTPPendingChunkLines.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tandrel {

namespace beast = boost::beast;
namespace http = boost::beast::http;

struct HTTPRequestReader::Parser final : http::basic_parser<true> {
    Parser(std::size_t maximumLineBytes) : maximumLineBytes(maximumLineBytes) {}

    const std::size_t maximumLineBytes;
    const BodySink* sink = nullptr;
    int refusal = 0;            // set by a callback that refuses
    bool chunkDataSeen = false; // each chunk line after a chunk's data follows that data's line end

    void refuse(int status, beast::error_code& error) {
        refusal = status;
        error = http::error::bad_value;
    }

    void on_request_impl(http::verb, beast::string_view, beast::string_view, int,
                         beast::error_code&) override {}

    void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}

    // The head's fields are those of the framing it is told; a trailer's are read, then dropped.
    void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                       beast::error_code& error) override {
        if (is_header_done() && name.size() + value.size() > maximumLineBytes)
            refuse(431, error);
    }

    void on_header_impl(beast::error_code&) override {}

    void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}

    std::size_t on_body_impl(beast::string_view bytes, beast::error_code& error) override {
        if (const int status = (*sink)(std::string_view(bytes.data(), bytes.size())))
            refuse(status, error);
        return bytes.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view extensions,
                              beast::error_code& error) override {
        chunkDataSeen = true; // the last chunk's line is read with its trailers: no line follows it
        if (extensions.size() > maximumLineBytes)
            return refuse(431, error);
        if (hasHTTPControlByte(std::string_view(extensions.data(), extensions.size())))
            refuse(400, error);
    }

    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view bytes,
                                   beast::error_code& error) override {
        return on_body_impl(bytes, error);
    }

    void on_finish_impl(beast::error_code&) override {}

    // The status for an error the parser met at `rest`.
    int statusOf(const beast::error_code& error, std::string_view rest) const {
        if (refusal != 0)
            return refusal;
        if (error == http::error::header_limit)
            return 431;
        if (error == http::error::body_limit)
            return 413;
        // A chunk size past 64 bits is past any body the engine takes.
        const auto hexDigits = std::min(rest.find_first_not_of("0123456789abcdefABCDEF"), rest.size());
        if (error == http::error::bad_chunk && hexDigits > 16)
            return 413;
        return 400;
    }
};

HTTPRequestReader::Framing HTTPRequestReader::framingOf(const HTTPRequest& request) {
    if (request.header("Transfer-Encoding"))
        return {0, true};
    return {std::strtoull(request.header("Content-Length").value_or("0").c_str(), nullptr, 10), false};
}

HTTPRequestReader::HTTPRequestReader(std::uint64_t maximumBodyBytes, std::size_t maximumLineBytes,
                                     Framing framing)
    : parser_(std::make_unique<Parser>(maximumLineBytes)) {
    parser_->body_limit(maximumBodyBytes);
    // The parser is told the framing in a head of its own: the client's head has been read.
    const std::string head =
        framing.chunked ? "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                        : "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(framing.length) + "\r\n\r\n";
    beast::error_code error;
    parser_->put(boost::asio::buffer(head.data(), head.size()), error);
    parser_->eager(true);
}

HTTPRequestReader::~HTTPRequestReader() = default;

bool HTTPRequestReader::done() const {
    return parser_->is_done();
}

HTTPRequestReader::BodyProgress HTTPRequestReader::readBody(std::string_view bytes, const BodySink& sink) {
    auto& parser = *parser_;
    if (parser.is_done() || bytes.empty())
        return {};
    parser.sink = &sink;
    beast::error_code error;
    const auto taken = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    parser.sink = nullptr;
    if (error == http::error::need_more) {
        // What waits unread is a chunk line or the trailers, whose end has not come: the parser would
        // wait for it behind bytes it refuses once it comes, or behind a bare LF for ever.
        return {taken,
                pendingChunkLinesStatus(bytes.substr(taken), parser.chunkDataSeen, parser.maximumLineBytes)};
    }
    if (error)
        return {taken, parser.statusOf(error, bytes.substr(taken))};
    return {taken, 0};
}

} // namespace tandrel
