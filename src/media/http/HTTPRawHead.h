#pragma once
// A request's header lines as the client sent them, read before libmicrohttpd (0.9.75) takes them
// apart, for what it would make of them on its own before the engine sees them. It refuses a
// Content-Length it cannot read (a sign, an exponent, an empty value, a list, a value past 64 bits)
// at a point where it then writes its refusal twice, status line and all. It joins a folded line
// onto the name of the header before it, so that the header goes on under another name. It drops a
// header without a name. The lines are split as libmicrohttpd splits them: at CR LF or at a bare
// LF, a line that begins with a blank going on with the header before it.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tandrel {

// The offset just past the empty line that ends the header lines (a line that begins with a NUL
// ends them too); none while it has not arrived.
std::optional<std::size_t> headerLinesEnd(std::string_view bytes);

// Whether the header lines (through the line that ends them) are refused before libmicrohttpd
// reads them: a folded line, a header without a name, a line that begins with a NUL (it ends the
// head there, where another reader would not), or a body length libmicrohttpd would refuse
// (the first Content-Length, when no Transfer-Encoding comes with it, is no plain decimal number
// within 64 bits). A head it refuses for something else first (a line without a colon) is left to
// it: it answers that once.
bool refusedUnread(std::string_view headerLines);

// What libmicrohttpd has read of the header lines from `from`, where its buffer holds them after
// the request line. Its buffer is zero past what it read (it maps the memory afresh and clears it
// for each request), so the bytes read end where two NULs follow each other; the view ends there,
// after the line that ends the header lines, or at `most` bytes.
std::string_view headerLinesRead(const char* from, std::size_t most);

} // namespace tandrel
