/*
 * Checks a response's headers against the wire's rules, and writes its status line and headers
 * through Beast's serializer, run only until the header is done; any body is left to the caller.
 */
#include "media/http/HTTPAnswerHead.h"

#include "media/http/HTTPDate.h"
#include "media/http/HTTPRequest.h"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string_view>

namespace tandrel {

namespace http = boost::beast::http;

namespace {

// Far below the serializer's own limit on a field (64 KiB), and far above any header the programs send.
constexpr std::size_t mostHeaderBytes = 32u << 10;

bool isTokenCharacter(unsigned char byte) {
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return std::isalnum(byte) || others.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Tab and every byte from space up except DEL; bytes of 0x80 and above pass.
bool isValueByte(unsigned char byte) {
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
}

} // namespace

bool writableHeaders(const HTTPResponse& response) {
    for (const auto& [name, value] : response.headers) {
        // One failing header refuses the whole response; a response with no headers is writable.
        if (name.empty() || name.size() > mostHeaderBytes || value.size() > mostHeaderBytes ||
            !std::all_of(name.begin(), name.end(), [](char byte) { return isTokenCharacter(byte); }) ||
            !std::all_of(value.begin(), value.end(), [](char byte) { return isValueByte(byte); }))
            return false;
    }
    return true;
}

std::string answerHead(const HTTPResponse& response, std::optional<std::uint64_t> contentLength) {
    http::response<http::empty_body> head;
    head.version(11);
    head.result(static_cast<unsigned>(response.status));
    // A Content-Length from the handler is dropped in any letter case, so only the contentLength
    // argument sets it; Date below replaces any the handler gave.
    for (const auto& [name, value] : response.headers)
        if (!equalsIgnoringCase(name, "Content-Length"))
            head.insert(name, value);
    head.set(http::field::date, httpDate(std::time(nullptr)));
    if (contentLength)
        head.set(http::field::content_length, std::to_string(*contentLength));
    http::response_serializer<http::empty_body> serializer(head);
    // Split mode makes the serializer stop after the header, so is_header_done ends the loop
    // before the empty body is reached.
    serializer.split(true);
    std::string text;
    boost::beast::error_code error;
    while (!error && !serializer.is_header_done())
        serializer.next(error, [&](boost::beast::error_code&, const auto& buffers) {
            for (const auto buffer : boost::beast::buffers_range_ref(buffers))
                text.append(static_cast<const char*>(buffer.data()), buffer.size());
            // Consuming what was copied makes the next call move on rather than hand back the same
            // buffers.
            serializer.consume(boost::asio::buffer_size(buffers));
        });
    return text;
}

} // namespace tandrel
