#include "media/http/HTTPAnswerHead.h"

#include "media/http/HTTPDate.h"
#include "media/http/HTTPRequest.h"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>

#include <ctime>

namespace tandrel {

namespace http = boost::beast::http;

std::string answerHead(const HTTPResponse& response, std::optional<std::uint64_t> contentLength) {
    http::response<http::empty_body> head;
    head.version(11);
    head.result(static_cast<unsigned>(response.status));
    for (const auto& [name, value] : response.headers)
        if (!equalsIgnoringCase(name, "Content-Length"))
            head.insert(name, value);
    head.set(http::field::date, httpDate(std::time(nullptr)));
    if (contentLength)
        head.set(http::field::content_length, std::to_string(*contentLength));
    http::response_serializer<http::empty_body> serializer(head);
    serializer.split(true);
    std::string text;
    boost::beast::error_code error;
    while (!error && !serializer.is_header_done())
        serializer.next(error, [&](boost::beast::error_code&, const auto& buffers) {
            for (const auto buffer : boost::beast::buffers_range_ref(buffers))
                text.append(static_cast<const char*>(buffer.data()), buffer.size());
            serializer.consume(boost::asio::buffer_size(buffers));
        });
    return text;
}

} // namespace tandrel
